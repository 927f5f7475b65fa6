# Run by cmake --install before the package is put in place: sets
# VELLORA_PYTHON_SITE, the folder under the prefix given (relative to it)
# where the package goes, and VELLORA_PYTHON_PREFIX, that prefix as an
# absolute path.
#  - VELLORA_PYTHON_SITE_DIR, where it was given when the build was configured;
#  - under /usr, lib/python3/dist-packages, where Debian's python3-* packages are;
#  - else the folder of VELLORA_PYTHON's own search path that lies under the
#    prefix: /usr/local's dist-packages, ~/.local's site-packages (its user
#    site, for the HOME of the install);
#  - else that Python's lib/pythonX.Y/site-packages under the prefix, which
#    it does not search: the install says so, and the PYTHONPATH that finds it.
get_filename_component(VELLORA_PYTHON_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_prefix "${VELLORA_PYTHON_PREFIX}")
if(VELLORA_PYTHON_SITE_DIR)
  set(VELLORA_PYTHON_SITE "${VELLORA_PYTHON_SITE_DIR}")
elseif(_prefix STREQUAL "/usr")
  set(VELLORA_PYTHON_SITE lib/python3/dist-packages)
else()
  set(_ask [=[
import os, site, sys, sysconfig
prefix = sys.argv[1]
searched = site.getsitepackages() + [site.getusersitepackages()]
under = [p for p in searched if p.startswith(prefix + "/")]
own = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
print("searched" if under else "not-searched", os.path.relpath((under or [own])[0], prefix))
]=])
  execute_process(COMMAND "${VELLORA_PYTHON}" -c "${_ask}" "${_prefix}"
                  OUTPUT_VARIABLE _answer RESULT_VARIABLE _status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _status EQUAL 0 OR NOT _answer MATCHES "^(searched|not-searched) ([^ ]+)$")
    message(FATAL_ERROR "${VELLORA_PYTHON} could not say where its packages go under ${_prefix}")
  endif()
  set(VELLORA_PYTHON_SITE "${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_1 STREQUAL "not-searched")
    message(STATUS "vellora: ${VELLORA_PYTHON} does not look in ${_prefix}/${VELLORA_PYTHON_SITE}: "
                   "PYTHONPATH=${_prefix}/${VELLORA_PYTHON_SITE} finds the package")
  endif()
endif()
