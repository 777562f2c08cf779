#pragma once

#include <QString>

// Texts kept out of the test sources that moc reads: moc does not parse raw strings.
QString expectedMacOsScript();
// hdiutil: "attach" copies the folder standing for the image into the mount point.
QString fakeHdiutil();
// mv that refuses to move the new bundle from the staging folder into place.
QString fakeMvRefusingTheNewBundle();
// rm that cannot remove anything in the staging folder beside the installed app.
QString fakeRmRefusingTheStagingFolder();
