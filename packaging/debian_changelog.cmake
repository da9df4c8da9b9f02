# packaging/debian_changelog.cmake
# Run by the build (cmake -P): writes CHANGELOG.md in the form of a Debian
# changelog, the newest version first as there. A version "(unreleased)" is
# UNRELEASED and dated now (or SOURCE_DATE_EPOCH), the others unstable and
# dated at midnight of their day.
# Arguments: -DCHANGES=<CHANGELOG.md> -DOUT=<file> -DMAINTAINER=<name <mail>>

# The day of the week of a date, 0 for Sunday (Sakamoto's method).
function(day_of_week year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday
       "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(${out} ${weekday} PARENT_SCOPE)
endfunction()

set(day_names Sun Mon Tue Wed Thu Fri Sat)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

file(STRINGS ${CHANGES} lines)
set(text "")
set(open_entry "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9.]+) \\(([^)]*)\\)")
    string(APPEND text "${open_entry}")
    set(version ${CMAKE_MATCH_1})
    set(when ${CMAKE_MATCH_2})
    if(when MATCHES "^([0-9]+)-([0-9]+)-([0-9]+)$")
      set(distribution unstable)
      math(EXPR month "${CMAKE_MATCH_2}")
      math(EXPR day "${CMAKE_MATCH_3}")
      day_of_week(${CMAKE_MATCH_1} ${month} ${day} weekday)
      list(GET day_names ${weekday} day_name)
      math(EXPR month_index "${month} - 1")
      list(GET month_names ${month_index} month_name)
      set(date "${day_name}, ${CMAKE_MATCH_3} ${month_name} ${CMAKE_MATCH_1} 00:00:00 +0000")
    else()
      set(distribution UNRELEASED)
      string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    endif()
    string(APPEND text "tessel (${version}) ${distribution}; urgency=medium\n\n")
    set(open_entry "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(open_entry AND line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(open_entry AND line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND text "${open_entry}")
string(REGEX REPLACE "\n\n$" "\n" text "${text}")
file(WRITE ${OUT} "${text}")
