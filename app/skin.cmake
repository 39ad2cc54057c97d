# The skinned look: colour schemes, state choice and caption layout build
# everywhere; the drawing and the hook only for Windows.
add_library(quorvel_skin_layout STATIC skin_scheme.cpp skin_caption.cpp)
target_include_directories(quorvel_skin_layout PUBLIC ${PROJECT_SOURCE_DIR})
quorvel_warnings(quorvel_skin_layout)

if(WIN32)
  add_library(quorvel_skin STATIC skin.cpp)
  target_link_libraries(quorvel_skin PUBLIC quorvel_skin_layout PRIVATE msimg32 comctl32)
  quorvel_warnings(quorvel_skin)
endif()
