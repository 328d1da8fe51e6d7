# Doxygen input filter for the public headers: their comments are plain C
# comments, written to be read in the header. This turns them into
# documentation comments as Doxygen reads them:
#   the first comment of a header       -> the file's page (@file)
#   a comment starting a line           -> the documentation of what follows
#   a comment behind a field or member  -> the documentation of that member
#   "/* ---- name */" section markers   -> a group heading on the file page
NR == 1 && /^\/\*/ { sub(/^\/\*/, "/** @file"); print; next }
/^\/\* -+ .* \*\/$/ {
    name = $0
    sub(/^\/\* -+ /, "", name)
    sub(/ \*\/$/, "", name)
    print "/** @name " name " */"
    next
}
/^[ \t]*\/\*[^*]/ && !/^[ \t]*\/\*\*/ { sub(/\/\*/, "/**") }
/[;,{][ \t]*\/\*[^*]/ { sub(/\/\*/, "/**<") }
{ print }
