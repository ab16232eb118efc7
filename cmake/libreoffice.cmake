# The LibreOffice workbook host. Its office layer needs the office's SDK (libreoffice-dev);
# without it the host is still built and says at run time that the office is not installed.
# What speaks UNO is the module velmora-office.so, loaded with the first office: a program that
# opens no workbook of the office's never maps its runtime.
set(VELMORA_OFFICE_PROGRAM /usr/lib/libreoffice/program CACHE PATH "The office's program folder")
set(VELMORA_OFFICE_SDK /usr/lib/libreoffice/sdk CACHE PATH "The office's SDK folder")
set(office_dir ${CMAKE_SOURCE_DIR}/src/workbook/hosts/libreoffice)
set(office_types ${VELMORA_OFFICE_PROGRAM}/types.rdb ${VELMORA_OFFICE_PROGRAM}/types/offapi.rdb)
set(office_libs uno_sal uno_cppu uno_cppuhelpergcc3 uno_salhelpergcc3)

set(VELMORA_WITH_LIBREOFFICE ON)
foreach(needed ${VELMORA_OFFICE_SDK}/bin/cppumaker /usr/include/libreoffice/cppuhelper/bootstrap.hxx
        ${office_types})
    if(NOT EXISTS ${needed})
        set(VELMORA_WITH_LIBREOFFICE OFF)
    endif()
endforeach()
foreach(lib ${office_libs})
    find_library(VELMORA_LIB_${lib} ${lib} PATHS ${VELMORA_OFFICE_SDK}/lib NO_DEFAULT_PATH)
    if(NOT VELMORA_LIB_${lib})
        set(VELMORA_WITH_LIBREOFFICE OFF)
    endif()
endforeach()

set(office_sources ${office_dir}/lo_book.cpp)
if(VELMORA_WITH_LIBREOFFICE)
    message(STATUS "LibreOffice host: with the office's SDK in ${VELMORA_OFFICE_SDK}")
    # The office's type headers, generated from the type registries it installs.
    set(types_dir ${CMAKE_BINARY_DIR}/office_types)
    add_custom_command(
        OUTPUT ${types_dir}/stamp
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${types_dir}/include
        COMMAND ${VELMORA_OFFICE_SDK}/bin/cppumaker -Gc -O${types_dir}/include ${office_types}
        COMMAND ${CMAKE_COMMAND} -E touch ${types_dir}/stamp
        DEPENDS ${office_types}
        COMMENT "Generating the office's type headers with cppumaker")
    add_custom_target(velmora_office_types DEPENDS ${types_dir}/stamp)
    list(APPEND office_sources ${office_dir}/office_loader.cpp)
else()
    message(STATUS "LibreOffice host: no office SDK (libreoffice-dev); the host will say the "
                   "office is not installed")
    list(APPEND office_sources ${office_dir}/office_unavailable.cpp)
endif()

add_library(velmora_libreoffice_host STATIC ${office_sources})
target_include_directories(velmora_libreoffice_host PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(velmora_libreoffice_host PUBLIC velmora_object_model)
if(VELMORA_WITH_LIBREOFFICE)
    velmora_module(velmora-office SOURCES ${office_dir}/office_uno.cpp
                   ${office_dir}/office_process.cpp LIBS velmora_workbook)
    # Every program with the host finds the module in the programs' module folder.
    add_dependencies(velmora_libreoffice_host velmora-office)
    add_dependencies(velmora-office velmora_office_types)
    # The UNO bridge's proxies carry vtables it makes at run time, which the sanitizer's
    # type check cannot know.
    set_source_files_properties(${office_dir}/office_uno.cpp PROPERTIES
        OBJECT_DEPENDS ${types_dir}/stamp COMPILE_OPTIONS -fno-sanitize=vptr)
    target_include_directories(velmora-office SYSTEM PRIVATE
        /usr/include/libreoffice ${types_dir}/include)
    target_compile_definitions(velmora-office PRIVATE LINUX CPPU_ENV=gcc3)
    foreach(lib ${office_libs})
        target_link_libraries(velmora-office PRIVATE ${VELMORA_LIB_${lib}})
    endforeach()
    # The UNO libraries live in the office's program folder. The module carries no search path
    # to it (Debian's packages keep none to another package's folder): the loader loads them
    # from there before the module (office_loader.cpp).
    target_link_options(velmora-office PRIVATE "LINKER:-rpath-link,${VELMORA_OFFICE_PROGRAM}")
    set_target_properties(velmora-office PROPERTIES SKIP_BUILD_RPATH ON)
    set_source_files_properties(${office_dir}/office_loader.cpp PROPERTIES
        COMPILE_DEFINITIONS VELMORA_OFFICE_PROGRAM="${VELMORA_OFFICE_PROGRAM}")
endif()
