# Minuit2 is compiled from the sources that scripts/setup.sh unpacks from the
# iminuit source distribution; nothing of it lives in this repository.
if(NOT TOLVARIN_MINUIT2_DIR OR NOT EXISTS "${TOLVARIN_MINUIT2_DIR}/inc/Minuit2/MnMigrad.h")
  message(FATAL_ERROR
    "Minuit2 sources not found (TOLVARIN_MINUIT2_DIR='${TOLVARIN_MINUIT2_DIR}'); run scripts/setup.sh")
endif()
if(NOT EXISTS "${TOLVARIN_MINUIT2_DIR}/standalone-sources.txt")
  message(FATAL_ERROR "Minuit2 source list missing; run scripts/setup.sh")
endif()
# Only the units that need nothing else of ROOT (the list setup.sh extracted).
file(STRINGS ${TOLVARIN_MINUIT2_DIR}/standalone-sources.txt _minuit2_units)
list(TRANSFORM _minuit2_units PREPEND ${TOLVARIN_MINUIT2_DIR}/)
set(MINUIT2_SOURCES ${_minuit2_units})
add_library(Minuit2 STATIC ${MINUIT2_SOURCES})
target_include_directories(Minuit2 SYSTEM PUBLIC ${TOLVARIN_MINUIT2_DIR}/inc)
target_compile_options(Minuit2 PRIVATE -w)
set_target_properties(Minuit2 PROPERTIES POSITION_INDEPENDENT_CODE ON)
