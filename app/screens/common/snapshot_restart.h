#pragma once

// How a reload goes. Quiet: no loading state on screen. Tools only: the projects stay and only
// the tool statuses are checked again (while a snapshot exists). Reuse tools: a quiet reload keeps
// the last tool statuses instead of checking again.
struct SnapshotRestart {
    bool quiet = false;
    bool refreshToolsOnly = false;
    bool reuseTools = false;
};
