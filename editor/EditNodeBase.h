// kxEditNodeBase: what every edit node's box shares, the node marker and the summary lines.
//
// An edit node is one object that is both a game node and an editor box; see editor/EditNode.h
// for how a class is written. This base is its box side over CGraphItem: the size of a new box
// from its line count, the summary lines drawn in the body, the two body colour schemes, the
// default answers of the link checks and of the settings dialog, and the two ways back to the
// game node (GetGameNode, and GetRect/SetRect on the game node's 16-byte node box, which the
// template implements).
//
// The one thing to know: the marker 4 marks the mission root, which cannot be deleted and to
// which no root links; every other node keeps 0. Main thread only.
#pragma once

#include "editor/GraphItem.h"

class kxEditNodeBase : public CGraphItem
{
public:
    static constexpr int32_t kRootMarker = 4;

    kxEditNodeBase() = default;
    ~kxEditNodeBase() override = default;

    // {150, line height x line count + title height + 5}: 37 for one line, 69 for three.
    GraphSize GetSize() const override;
    bool CanLinkTo(CGraphItem* target, LinkKind kind) override;
    bool CanAcceptLink(CGraphItem* source, LinkKind kind) override;
    // The box, then the summary lines in its body in the body text colour.
    void Draw(QPainter& painter) override;

    // Writes the summary lines and sets the two body colours from the node's values. Each class
    // that shows values writes its own; nothing here.
    virtual void RefreshSummary() {}

    int32_t NodeMarker = 0;

    BoxTextLines& Summary() { return m_summary; }
    const BoxTextLines& Summary() const { return m_summary; }

    // The two body colour schemes of RefreshSummary.
    void UseTriggerColours();
    void UseActionColours();

private:
    BoxTextLines m_summary;
};

// "True" when the low byte of value is not 0, else "False".
kxString BoolText(int32_t value);
