# Writes OUTPUT, a C++ source defining skyvane::detectorScript() over the scripts in INPUTS.
# Run as: cmake -DOUTPUT=<file.cpp> -DINPUTS=<a.js|b.js|...> -P embed.cmake
# INPUTS holds the paths joined with "|".
string(REPLACE "|" ";" inputs "${INPUTS}")
list(REMOVE_DUPLICATES inputs)
list(SORT inputs)

set(body "// Generated from the detector scripts; do not edit.\n#include \"SkyvaneCore/pages/DetectorScripts.h\"\n\nnamespace skyvane {\n\nnamespace {\n\n")
set(table "")
set(n 0)
foreach(path IN LISTS inputs)
    get_filename_component(name "${path}" NAME)
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND body "const char kScript${n}[] = {${bytes} 0};\n")
    string(APPEND table "    {\"Detectors/${name}\", std::string_view(kScript${n}, ${size})},\n")
    math(EXPR n "${n} + 1")
endforeach()
string(APPEND body "\nstruct Entry {\n    std::string_view name;\n    std::string_view text;\n};\n\n")
string(APPEND body "const Entry kEntries[] = {\n${table}    {\"\", \"\"},\n};\n\n} // namespace\n\n")
string(APPEND body "std::string_view detectorScript(std::string_view name) {\n    for (const Entry& e : kEntries)\n        if (!e.name.empty() && e.name == name)\n            return e.text;\n    return {};\n}\n\n} // namespace skyvane\n")

# Rewrite only on change, so an unchanged script does not rebuild the library.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL body)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
