# Writes a source that registers each of FILES under its file name with the
# Linux dialog manager (RegisterProgramResources).
set(body "// Generated from the resource script; do not edit.\n#include <windows.h>\n\nvoid RegisterProgramResources() {\n")
foreach(file ${FILES})
  file(READ ${file} text)
  get_filename_component(name ${file} NAME)
  string(APPEND body "    RegisterResourceScript(\"${name}\", R\"tarno_resource(${text})tarno_resource\");\n")
endforeach()
string(APPEND body "}\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
