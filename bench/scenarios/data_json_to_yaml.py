"""JSON to YAML on a 13 MB document, against yq (jq with a YAML writer)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402
from data_documents import json_document  # noqa: E402

document = json_document(harness.scratch("issues-13mb.json"), 13)
# yq needs about half a minute per run here, so few runs.
harness.compare("json_to_yaml 13 MB vs yq -y .", harness.transform_cmd("json_to_yaml"), ["yq", "-y", "."],
                document, at_least_faster=100, runs=2)
