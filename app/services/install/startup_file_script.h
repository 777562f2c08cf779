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
//                                  permissions and any link that points at it
//   _cv_append_block PATH BLOCK    appends a line feed, BLOCK's content and a line feed
// Ends with a line feed.
QString startupFileHelpersScript();
