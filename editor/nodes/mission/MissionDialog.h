// The "Mission" dialog of the mission root: the header of a mission, edited modally.
//
// The one thing to know: values go into the node only when the dialog ends with OK; Cancel
// leaves the node as it was. Main thread only.
#pragma once

class QWidget;
class kxEditMission;

// Runs the dialog on the root; true when it ended with OK and the values were taken over.
bool RunMissionDialog(kxEditMission& root, QWidget* parent);
