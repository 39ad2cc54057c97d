set(QUORVEL_WEB_ADDRESS "https://www.quorvel.com" CACHE STRING
  "The maker's home page, scheme and host only: opened on the first start in a directory; its host ends the caption")
if(NOT QUORVEL_WEB_ADDRESS MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "QUORVEL_WEB_ADDRESS must be a scheme and a host name only, "
    "such as https://www.quorvel.com, not \"${QUORVEL_WEB_ADDRESS}\"")
endif()

add_library(quorvel_first_run STATIC first_run.cpp)
target_link_libraries(quorvel_first_run PUBLIC quorvel_engine)
target_compile_definitions(quorvel_first_run PRIVATE QUORVEL_WEB_ADDRESS="${QUORVEL_WEB_ADDRESS}")
quorvel_warnings(quorvel_first_run)

if(WIN32)
  add_library(quorvel_first_run_win32 STATIC first_run_win32.cpp)
  target_link_libraries(quorvel_first_run_win32 PUBLIC quorvel_first_run shell32)
  quorvel_warnings(quorvel_first_run_win32)
endif()
