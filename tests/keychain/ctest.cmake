# The keychain tests talk to a real Secret Service, so ctest runs them only inside
# a wrapper that gives them a private session bus: once with gnome-keyring, once
# with no Secret Service at all. Run directly, the program skips every test.
set(wrapper ${dir}/run_with_secret_service.sh)
add_test(NAME keychain.keyring
         COMMAND ${wrapper} keyring $<TARGET_FILE:test_keychain> --gtest_filter=-KeychainNoService.*)
add_test(NAME keychain.no_service
         COMMAND ${wrapper} no-service $<TARGET_FILE:test_keychain> --gtest_filter=KeychainNoService.*)
# Under the wrapper nothing may skip: a skip means the bus was not what the test expected.
set_tests_properties(keychain.keyring keychain.no_service PROPERTIES
  TIMEOUT 120
  FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
