# Runs after JUCE's LV2 helper has written the bundle's Turtle. JUCE 7.0.5 writes the company
# e-mail into foaf:mbox as it is, but the object must be a mailto: URI: a bare address reads as
# a file beside the Turtle. The address itself stays as it is for VST3 hosts, which show it.
#   cmake -DBUNDLE=<the .lv2 folder> -DEMAIL=<address> -P Lv2Mailbox.cmake
file(GLOB turtles "${BUNDLE}/*.ttl")
set(found FALSE)
foreach(turtle ${turtles})
  file(READ "${turtle}" text)
  string(REPLACE "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" fixed "${text}")
  if(NOT fixed STREQUAL text)
    file(WRITE "${turtle}" "${fixed}")
  endif()
  string(FIND "${fixed}" "foaf:mbox <mailto:${EMAIL}>" at)
  if(at GREATER_EQUAL 0)
    set(found TRUE)
  endif()
endforeach()
# A JUCE that words the maintainer differently must not leave the bare address unnoticed.
if(NOT found)
  message(FATAL_ERROR "No Turtle file in ${BUNDLE} names the maintainer's mailbox <${EMAIL}>")
endif()
