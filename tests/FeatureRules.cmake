# Pages describe their writes and hand them to the offline kit's write road:
# no file under src/features opens the local database or queues an operation
# by hand, and none sends a write (POST, PUT, PATCH, DELETE) through the HTTP
# client itself. Run by CTest (test "features_use_the_write_road"); it fails
# naming each file and line that breaks the rule.
cmake_minimum_required(VERSION 3.25) # the project's policies (IN_LIST, while conditions)
file(GLOB_RECURSE feature_sources "${FEATURES_DIR}/*.cpp" "${FEATURES_DIR}/*.h")

# Files that may send writes through the client themselves, each with why.
set(direct_writers
  # Sign-in, registration, enrolment and the forgotten password run before
  # there is a session for the road to capture.
  "features/signin/SignInFlow.cpp"
)
set(write_calls "api().post(" "api().put(" "api().patch(" "api().del(")

set(broken "")
set(direct "")
foreach(source ${feature_sources})
  file(RELATIVE_PATH shown "${FEATURES_DIR}/.." "${source}")
  file(STRINGS "${source}" lines REGEX "#include \"database/|enqueueOfflineMutation\\(|\\.database\\(\\)")
  foreach(line ${lines})
    string(APPEND broken "  ${shown}: ${line}\n")
  endforeach()

  if(shown IN_LIST direct_writers)
    continue()
  endif()
  file(READ "${source}" text)
  foreach(call ${write_calls})
    # Every occurrence, with its line number (the newlines before it, plus one).
    set(rest "${text}")
    set(offset 0)
    while(TRUE)
      string(FIND "${rest}" "${call}" at)
      if(at EQUAL -1)
        break()
      endif()
      math(EXPR offset "${offset} + ${at}")
      string(SUBSTRING "${text}" 0 ${offset} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      string(SUBSTRING "${text}" ${offset} 100 shownCall)
      string(REGEX REPLACE "\n.*" "" shownCall "${shownCall}")
      string(APPEND direct "  ${shown}:${number}: ${shownCall}\n")
      math(EXPR at "${at} + 1")
      math(EXPR offset "${offset} + 1")
      string(SUBSTRING "${rest}" ${at} -1 rest)
    endwhile()
  endforeach()
endforeach()

set(failures "")
if(broken)
  string(APPEND failures "These feature files write to the database or the queue themselves; "
                         "a confirmed write goes through the write road (sync/WriteRoad.h), "
                         "reads through the offline kit:\n${broken}")
endif()
if(direct)
  string(APPEND failures "These feature files send a write through the HTTP client themselves; "
                         "a confirmed write goes through the write road "
                         "(state.writes().run(ConfirmedWrite, watchedBy(ticket))):\n${direct}")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
