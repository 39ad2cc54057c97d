# The Windows program. Included from app/CMakeLists.txt after the portable
# commands and the other pieces of the program, whose libraries it links.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

add_library(quorvel_window STATIC main_window.cpp window_definition.cpp)
target_link_libraries(quorvel_window PUBLIC quorvel_commands user32 gdi32)
# The captions are kept readable in the source and stored as the GBK bytes
# that the ANSI window functions take under code page 936.
if(MSVC)
  set_source_files_properties(window_definition.cpp PROPERTIES COMPILE_OPTIONS "/source-charset:utf-8;/execution-charset:.936")
else()
  set_source_files_properties(window_definition.cpp PROPERTIES COMPILE_OPTIONS -fexec-charset=GBK)
endif()
if(MSVC)
  # main.cpp holds a wide string literal written in UTF-8.
  set_source_files_properties(main.cpp PROPERTIES COMPILE_OPTIONS /utf-8)
endif()
quorvel_warnings(quorvel_window)

# Resources apart from the C++ sources: windres takes none of the compiler's
# warning flags. The .rc is UTF-8.
add_library(quorvel_resources OBJECT ${PROJECT_SOURCE_DIR}/resources/quorvel.rc)
set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/quorvel.rc PROPERTIES
  COMPILE_FLAGS --codepage=65001
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/resources/quorvel.ico)

add_executable(quorvel WIN32 main.cpp $<TARGET_OBJECTS:quorvel_resources>)
target_link_libraries(quorvel PRIVATE quorvel_window)
# The other Windows pieces of the program, from skin.cmake and first_run.cmake.
foreach(piece quorvel_skin quorvel_first_run_win32)
  if(TARGET ${piece})
    target_link_libraries(quorvel PRIVATE ${piece})
  endif()
endforeach()
quorvel_warnings(quorvel)
