# The Debian package's version and changelog.  The program's own version stays what
# project() names; the package adds the revision of the newest entry of
# packaging/debian/changelog, and a build from a later commit that changes what is
# packaged adds "+git<commits>.<hash>" (the newest such commit), with an entry of its
# own listing those commits.  So two packages of different contents never carry one
# version, each rises above the last, and a report's version names its commit.  Commits
# that change only tests, benchmarks, fuzzing, the scripts or the README build the same
# package and do not count.  A source without its history (a release archive) is the
# changelog's revision as it stands.
#
# Also run as a script:
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<changelog> -P cmake/PackageVersion.cmake
# prints the version and writes the whole changelog.

set(VELKORAN_UNPACKAGED_PATHS tests bench fuzz scripts .ci README.md)

# Words of `text` on lines of at most `width` characters, the first after `first`, the
# others after `rest`.
function(velkoran_wrap_words text first rest width out)
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(result "")
  set(line "${first}")
  set(empty TRUE)
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(LENGTH "${line} ${word}" length)
    if(NOT empty AND length GREATER width)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    elseif(empty)
      set(line "${line}${word}")
    else()
      set(line "${line} ${word}")
    endif()
    set(empty FALSE)
  endforeach()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# velkoran_package_version(<source dir> <maintainer> <version var> <revision var> <changelog var>)
function(velkoran_package_version source maintainer out_version out_revision out_changelog)
  set(changelog_file ${source}/packaging/debian/changelog)
  file(READ ${changelog_file} changelog)
  if(NOT changelog MATCHES "^velkoran \\(([^)-]+)-([^)]+)\\)")
    message(FATAL_ERROR "${changelog_file}: the first line names no version with a revision")
  endif()
  set(upstream ${CMAKE_MATCH_1})
  set(revision ${CMAKE_MATCH_2})

  find_package(Git QUIET)
  set(toplevel "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} rev-parse --show-toplevel
                    OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(toplevel "")
    endif()
  endif()
  get_filename_component(source_real ${source} REALPATH)
  if(toplevel)
    get_filename_component(toplevel ${toplevel} REALPATH)
  endif()
  # Another project's history (a release archive unpacked inside it) says nothing of this one.
  if(NOT toplevel STREQUAL source_real)
    set(${out_version} ${upstream} PARENT_SCOPE)
    set(${out_revision} ${revision} PARENT_SCOPE)
    set(${out_changelog} "${changelog}" PARENT_SCOPE)
    return()
  endif()

  # A new commit configures again, so the package never keeps an older commit's version.
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} rev-parse --absolute-git-dir
                  OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT CMAKE_SCRIPT_MODE_FILE AND EXISTS ${git_dir}/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
  endif()

  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} log -1 --format=%H -- packaging/debian/changelog
                  OUTPUT_VARIABLE base OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(range HEAD)
  if(base)
    set(range ${base}..HEAD)
  endif()
  set(excluded)
  foreach(path ${VELKORAN_UNPACKAGED_PATHS})
    list(APPEND excluded ":(exclude)${path}")
  endforeach()
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} log --no-merges --format=%H%x09%s ${range} -- . ${excluded}
                  OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(commits STREQUAL "")
    set(${out_version} ${upstream} PARENT_SCOPE)
    set(${out_revision} ${revision} PARENT_SCOPE)
    set(${out_changelog} "${changelog}" PARENT_SCOPE)
    return()
  endif()

  string(REPLACE ";" "," commits "${commits}")
  string(REPLACE "\n" ";" commits "${commits}")
  list(LENGTH commits count)
  list(GET commits 0 newest)
  string(REGEX REPLACE "\t.*" "" hash "${newest}")
  string(SUBSTRING ${hash} 0 12 hash)
  set(revision "${revision}+git${count}.${hash}")
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source} log -1 --format=%ct ${hash}
                  OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND env LC_ALL=C date -u -R -d @${time}
                  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  set(entry "velkoran (${upstream}-${revision}) stable; urgency=medium\n\n")
  velkoran_wrap_words("Built from commit ${hash}, with these changes after the entry below:"
                      "  * " "    " 80 line)
  string(APPEND entry "${line}")
  foreach(commit IN LISTS commits)
    string(REGEX REPLACE "^[^\t]*\t" "" subject "${commit}")
    velkoran_wrap_words("${subject}" "    - " "      " 80 line)
    string(APPEND entry "${line}")
  endforeach()
  string(APPEND entry "\n -- ${maintainer}  ${date}\n\n")
  set(${out_version} ${upstream} PARENT_SCOPE)
  set(${out_revision} ${revision} PARENT_SCOPE)
  set(${out_changelog} "${entry}${changelog}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED MAINTAINER)
    set(MAINTAINER "Velkoran <info@velkoran.com>")
  endif()
  velkoran_package_version(${SOURCE_DIR} "${MAINTAINER}" version revision changelog)
  if(DEFINED OUTPUT)
    file(WRITE ${OUTPUT} "${changelog}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}-${revision}")
endif()
