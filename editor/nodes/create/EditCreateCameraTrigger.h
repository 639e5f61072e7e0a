// kxEditCreateCameraTrigger: the camera node: a camera move between a start and an end pose, both placed from the game window.
//
// Its title, summary, colours, links and dialog are its row in the node table
// (editor/nodes/NodeRow.h). In the game window "=" places the start pose and "=" with Insert held
// the end pose. A pose not placed yet follows the other one, so a maker who places only one gets a
// still camera there instead of a flight to the origin under the town; once both are placed, each
// moves alone.
//
// The one thing to know: which poses count as placed lives only in the editor. A node read from a
// file counts its start as placed when it is off the origin pose, and its end when it differs
// from the start.
#pragma once

#include "editor/nodes/RowEditNode.h"
#include "script/create/CreateCamera.h"

class kxEditCreateCameraTrigger final : public kxRowEditNode<kxEditCreateCameraTrigger, kxCreateCamera>
{
    KX_EDIT_NODE_CLASS(kxEditCreateCameraTrigger, kxCreateCamera)
public:
    static constexpr bool kPlaced = true;

    void SetPlacement(const kxTriggerSendOrientation& pose) override;
    void Load(kxSerializeLoad& reader) override;

private:
    bool m_startPlaced = false;
    bool m_endPlaced = false;
};
