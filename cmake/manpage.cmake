# The manual page of PROGRAM from its own --help (help2man), with the sections of INCLUDE, and for
# velmora-cli each subcommand's --help as a section of its own; written gzipped to OUTPUT.
# cmake -DPROGRAM=… -DVERSION=… -DINCLUDE=… -DOUTPUT=….1.gz -DHELP2MAN=… -DGZIP=… -P manpage.cmake
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(bin ${PROGRAM} DIRECTORY)
set(work ${OUTPUT}.d)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
# By its bare name, as a user types it: the usage lines name the program as it was started.
set(run ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" QT_QPA_PLATFORM=offscreen)
file(READ ${INCLUDE} include)

function(roff_text text out)
    string(REPLACE "\\" "\\e" text "${text}")
    # A line starting with . or ' would be a request.
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${run} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} --help failed: ${status}")
endif()
# CLI11 lists the subcommands under "Subcommands:", each indented by two spaces.
string(REGEX MATCH "\nSubcommands:\n.*" listed "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" subcommands "${listed}")
if(subcommands)
    string(APPEND include "[SUBCOMMANDS]\n")
    foreach(sub ${subcommands})
        string(STRIP "${sub}" sub)
        execute_process(COMMAND ${run} ${name} ${sub} --help OUTPUT_VARIABLE text
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${name} ${sub} --help failed: ${status}")
        endif()
        roff_text("${text}" text)
        string(APPEND include ".SS ${sub}\n.nf\n${text}.fi\n")
    endforeach()
endif()
file(WRITE ${work}/include.h2m "${include}")

get_filename_component(page ${OUTPUT} NAME_WE)
execute_process(
    COMMAND ${run} ${HELP2MAN} --no-info --section=1 --version-string=${VERSION}
            --include=${work}/include.h2m --output=${work}/${page}.1 ${name}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man ${name} failed: ${status}")
endif()
# -n: no name or time in the archive, so the same page gives the same bytes.
execute_process(COMMAND ${GZIP} -9nf ${work}/${page}.1 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}.1 failed: ${status}")
endif()
file(RENAME ${work}/${page}.1.gz ${OUTPUT})
file(REMOVE_RECURSE ${work})
