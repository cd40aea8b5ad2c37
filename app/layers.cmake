# The application's layers, lowest first, and the folders each one holds.
# A file belongs to the layer of the longest listed folder that contains it,
# so a new file joins its folder's layer. A layer builds as its own library
# that links only the layers before it; engine/ sits below all of them.
# Inside one feature (app/features/<name>/<part>/) the parts are ordered too:
# data, then domain, then presentation.
#
# Read by app/CMakeLists.txt (the libraries) and by the include check of the
# test suite (tests/layering/check_includes.cmake).
set(CASORU_LAYERS core platform observability services ui widgets features startup)
set(CASORU_LAYER_DIRS_core app/core)
set(CASORU_LAYER_DIRS_platform app/platform)
set(CASORU_LAYER_DIRS_observability app/observability app/services/diagnostics)
set(CASORU_LAYER_DIRS_services
  app/shared/services app/shared/models app/shared/utils app/services app/utils app/local_ai app/voice_assist)
set(CASORU_LAYER_DIRS_ui app/shared/navigation app/design_system)
set(CASORU_LAYER_DIRS_widgets app/shared/widgets app/widgets)
set(CASORU_LAYER_DIRS_features app/features)
set(CASORU_LAYER_DIRS_startup app)
set(CASORU_FEATURE_PARTS data domain presentation)

# casoru_layer_of(<out> <path below the source root>): the layer holding the
# file, or "" for a file outside app/.
function(casoru_layer_of out path)
  set(best "")
  set(bestLength -1)
  foreach(layer IN LISTS CASORU_LAYERS)
    foreach(dir IN LISTS CASORU_LAYER_DIRS_${layer})
      string(FIND "${path}" "${dir}/" at)
      string(LENGTH "${dir}" length)
      if(at EQUAL 0 AND length GREATER bestLength)
        set(best ${layer})
        set(bestLength ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
