# Pages describe their writes and hand them to the offline kit's write road:
# no file under src/features opens the local database or queues an operation
# by hand. Run by CTest (test "features_use_the_write_road"); it fails naming
# each file and line that breaks the rule.
file(GLOB_RECURSE feature_sources "${FEATURES_DIR}/*.cpp" "${FEATURES_DIR}/*.h")
set(broken "")
foreach(source ${feature_sources})
  file(STRINGS "${source}" lines REGEX "#include \"database/|enqueueOfflineMutation\\(|\\.database\\(\\)")
  foreach(line ${lines})
    file(RELATIVE_PATH shown "${FEATURES_DIR}/.." "${source}")
    string(APPEND broken "  ${shown}: ${line}\n")
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "These feature files write to the database or the queue themselves; "
                      "a confirmed write goes through the write road (sync/WriteRoad.h), "
                      "reads through the offline kit:\n${broken}")
endif()
