# Seals the shipped presets: every data/presets/*.sup becomes a .svl file in
# the Presets folder beside the program, made by `sv2019-cli preset seal` at
# build time so that the sealed files always follow their sources.
function(sv_seal_presets)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/presets/*.sup)
  set(outdir ${CMAKE_BINARY_DIR}/app/ui/Presets)
  set(outputs "")
  foreach(src IN LISTS sources)
    get_filename_component(name ${src} NAME_WLE)
    set(out ${outdir}/${name}.svl)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:sv2019-cli> preset seal ${src} ${out}
      DEPENDS ${src} sv2019-cli
      COMMENT "Sealing preset ${name}.svl"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(sv_presets ALL DEPENDS ${outputs})
endfunction()
