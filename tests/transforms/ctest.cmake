# Reading back QR pictures of every version decodes pictures past 200 megapixels:
# that test runs alone, the others as usual. Tests assert no wall-clock limit; a
# hang is caught by the time-out (the hostile-input cases build 256 MiB outputs
# under the sanitizers).
gtest_discover_tests(test_transforms DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     TEST_FILTER "-TextToQr.EveryVersionReadsBack" PROPERTIES TIMEOUT 900)
add_test(NAME TextToQr.EveryVersionReadsBack
         COMMAND $<TARGET_FILE:test_transforms> --gtest_filter=TextToQr.EveryVersionReadsBack)
set_tests_properties(TextToQr.EveryVersionReadsBack PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
