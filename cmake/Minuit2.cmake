# Minuit2 comes from the iminuit source distribution that scripts/setup.sh
# unpacks and compiles once into the dependency directory; nothing of it lives
# in this repository.
if(NOT TOLVARIN_MINUIT2_DIR OR NOT EXISTS "${TOLVARIN_MINUIT2_DIR}/inc/Minuit2/MnMigrad.h")
  message(FATAL_ERROR
    "Minuit2 sources not found (TOLVARIN_MINUIT2_DIR='${TOLVARIN_MINUIT2_DIR}'); run scripts/setup.sh")
endif()
if(NOT TOLVARIN_MINUIT2_LIB OR NOT EXISTS "${TOLVARIN_MINUIT2_LIB}")
  message(FATAL_ERROR
    "Minuit2 library not found (TOLVARIN_MINUIT2_LIB='${TOLVARIN_MINUIT2_LIB}'); run scripts/setup.sh")
endif()
add_library(Minuit2 STATIC IMPORTED GLOBAL)
set_target_properties(Minuit2 PROPERTIES IMPORTED_LOCATION ${TOLVARIN_MINUIT2_LIB})
target_include_directories(Minuit2 SYSTEM INTERFACE ${TOLVARIN_MINUIT2_DIR}/inc)
