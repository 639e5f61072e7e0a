/*
 * Keeps an unplaced camera pose equal to the placed one: each placement marks its own pose and
 * copies it over the other while that one is unplaced.
 */
#include "editor/nodes/create/EditCreateCameraTrigger.h"

void kxEditCreateCameraTrigger::SetPlacement(const kxTriggerSendOrientation& pose)
{
    // The row places the pose the flag names.
    kxRowEditNode::SetPlacement(pose);
    // The copies below read the pose the base call has just stored, so that call comes first.
    if (pose.place == 0)
    {
        m_startPlaced = true;
        if (!m_endPlaced)
        {
            endPosition = startPosition;
            endRotation = startRotation;
        }
    }
    else
    {
        m_endPlaced = true;
        if (!m_startPlaced)
        {
            startPosition = endPosition;
            startRotation = endRotation;
        }
    }
}

void kxEditCreateCameraTrigger::Load(kxSerializeLoad& reader)
{
    kxRowEditNode::Load(reader);
    m_startPlaced = !(startPosition == kxVector3() && startRotation == kxQuaternion());
    m_endPlaced = !(endPosition == startPosition && endRotation == startRotation);
}
