# quandrel_runtime_name(VAR LIBRARY STEM): the run-time name (soname) of LIBRARY, a development
# link such as .../libgvc.so, for a library the programs load when they first use it rather than
# link: the name of the file the link leads to, up to its major version (libgvc.so.6).
function(quandrel_runtime_name var library stem)
  file(REAL_PATH ${library} library_file)
  get_filename_component(library_file ${library_file} NAME)
  string(REGEX MATCH "^${stem}\\.so\\.[0-9]+" soname ${library_file})
  if(NOT soname)
    message(FATAL_ERROR "${stem}: no run-time name in ${library_file}; install its development files")
  endif()
  set(${var} ${soname} PARENT_SCOPE)
endfunction()
