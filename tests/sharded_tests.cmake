# korvanix_sharded_tests(TARGET ENVIRONMENT): the test binary TARGET runs as
# KORVANIX_TEST_SHARDS processes, each a share of its tests (GoogleTest's
# sharding), so that `ctest -j` spreads them over the cores. ENVIRONMENT is
# a list of VAR=value for every shard.
set(KORVANIX_TEST_SHARDS 8 CACHE STRING "processes a test binary is split into")
function(korvanix_sharded_tests target environment)
  math(EXPR last_shard "${KORVANIX_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME ${target}_${shard} COMMAND ${target})
    set_tests_properties(${target}_${shard} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${KORVANIX_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};${environment}")
  endforeach()
endfunction()
