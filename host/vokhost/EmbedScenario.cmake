# cmake -DINPUT=<scenario> -DOUTPUT=<.cpp> -DNAME=<shown name> -P EmbedScenario.cmake
# Writes a source file holding the scenario's text, so that the program
# carries its bundled scenario wherever it is installed.
file(READ "${INPUT}" content)
set(delimiter "vokscenario")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${NAME}; do not edit.\n"
  "extern const char* const kVOKBundledScenarioName;\n"
  "extern const char* const kVOKBundledScenarioText;\n"
  "const char* const kVOKBundledScenarioName = \"${NAME}\";\n"
  "const char* const kVOKBundledScenarioText = R\"${delimiter}(${content})${delimiter}\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
