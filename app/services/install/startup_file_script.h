#pragma once

#include <QString>

// Bash functions that change a shell start-up file without risking the user's own lines:
//   _cv_resolve_link PATH          prints the file a chain of symbolic links ends at
//   _cv_startup_file_usable PATH   fails with a message for the user (on standard output)
//                                  when PATH cannot be written as a file: a link loop, a
//                                  folder or another non-file in its place, or a link whose
//                                  target's folder is missing; the two below check it first
//   _cv_replace_file PATH CONTENT  gives PATH the content of the file CONTENT atomically
//                                  (a private file beside it, then a rename), keeping its
//                                  permissions and any link that points at it; a folder it
//                                  cannot write in (read-only, full) leaves PATH as it was and
//                                  fails with a message for the user
//   _cv_append_block PATH BLOCK    appends a line feed, BLOCK's content and a line feed
//   _cv_startup_file_markers_whole PATH MARKER...
//                                  fails with a message for the user when a line of PATH reads
//                                  as one of the MARKERs but is not it whole (blanks around it,
//                                  or a line end of CR alone): where the app's block lies is then
//                                  a guess, and adding another would leave the old one in force
//   _cv_add_block_once PATH BLOCK HAS_IT LABEL MARKER...
//                                  appends BLOCK unless the command HAS_IT finds the setting
//                                  in PATH already; prints "LABEL bereits in PATH" or "LABEL in
//                                  PATH eingetragen", or why not; checks the block's MARKERs
//                                  first, as above
// Every failure says why on standard output, in the user's words; none of the tools' own
// errors reach it. Ends with a line feed.
QString startupFileHelpersScript();
