# Most tests run on their own. Those of the real credential store run inside the
# keychain tests' wrapper, on a private session bus: once with gnome-keyring, once
# with no Secret Service at all.
gtest_discover_tests(test_app_core DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     TEST_FILTER "-AppCoreKeyring.*:AppCoreNoKeyring.*" PROPERTIES TIMEOUT 600)
set(wrapper ${CMAKE_CURRENT_SOURCE_DIR}/keychain/run_with_secret_service.sh)
add_test(NAME app_core.keyring
         COMMAND ${wrapper} keyring $<TARGET_FILE:test_app_core> --gtest_filter=AppCoreKeyring.*)
add_test(NAME app_core.no_service
         COMMAND ${wrapper} no-service $<TARGET_FILE:test_app_core> --gtest_filter=AppCoreNoKeyring.*)
# Under the wrapper nothing may skip: a skip means the bus was not what the test expected.
set_tests_properties(app_core.keyring app_core.no_service PROPERTIES
  TIMEOUT 120
  FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
