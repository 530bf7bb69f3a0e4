"""CSV to JSON on a 10 MB file, against Miller."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402
from data_documents import csv_document  # noqa: E402

document = csv_document(harness.scratch("orders-10mb.csv"), 10)
harness.compare("csv_to_json 10 MB vs mlr --icsv --ojson cat", harness.transform_cmd("csv_to_json"),
                ["mlr", "--icsv", "--ojson", "cat"], document, at_least_faster=2)
