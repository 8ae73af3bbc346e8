# The layer a project file belongs to (its path relative to the project's root): the longest of
# the layer folders in the list named by layers_var that holds it, or "" for none. Shared by the
# configure step, which makes each target wait for its layers' checks, and by the check itself.
function(raravoz_layer_of relative layers_var out)
  set(best "")
  set(best_length 0)
  foreach(layer IN LISTS ${layers_var})
    string(LENGTH "${layer}" length)
    string(FIND "${relative}/" "${layer}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best "${layer}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
