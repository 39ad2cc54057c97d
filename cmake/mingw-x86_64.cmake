# The same sources for 64-bit Windows: the build that the tests run under
# wine64, since this machine's kernel cannot run 32-bit Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORVEL_MINGW_PREFIX x86_64-w64-mingw32)
# GoogleTest, which the Windows test drivers are built with, needs std::mutex,
# which only the POSIX thread model of MinGW's libstdc++ has. The program itself
# starts no thread, so the model changes nothing that it does.
set(QUORVEL_MINGW_THREADS -posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run)
