// Node rows: what the mission editor knows of each node kind, as data.
//
// A row describes one edit-node class against the edit-node frame: the game class it edits (its
// type id is the class id in saved files), the default title, the summary lines and the body
// colours, which of the game node's id lists and id fields each link kind edits, the settings
// dialog and, for nodes with a pose in the world, how a pose sent from the game window is taken.
// The frame's generic edit class asks the row of its game class for all of these; the groups of
// rows live in files of their own (LogicNodes.cpp, VolumeNodes.cpp, ...) and join the table in
// NodeRows.cpp with one line each.
//
// The one thing to know: a row works on the game node through its kxEntity interface and casts
// it to its game class; the frame must hand it a node of that class (or of a class derived from
// it). Link operations follow the box rules: a kind is offered when something is bound to it, a
// new link is appended to the first bound list or written into the bound id field, and removing
// erases the first equal id or writes 0. Main thread only.
#pragma once

#include "editor/GraphItem.h"
#include "engine/core/String.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class kxEntity;
struct kxTriggerSendOrientation;

struct kxRgb
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const kxRgb&) const = default;
};

// The body colours of a box: while selected, and otherwise.
struct kxBoxColours
{
    kxRgb selected;
    kxRgb normal;
    bool operator==(const kxBoxColours&) const = default;
};

// The two schemes of the node boxes.
constexpr kxBoxColours kxTriggerColours{{255, 155, 0}, {255, 155, 155}};
constexpr kxBoxColours kxActionColours{{0, 155, 255}, {155, 155, 255}};

// One link kind's storage in the game node.
struct kxLinkBinding
{
    LinkKind kind = LinkKind::Normal;
    // A list of node ids, or (when null) a single id field.
    std::function<std::vector<int32_t>*(kxEntity& node)> list;
    std::function<int32_t*(kxEntity& node)> field;
    // The list a new link goes to, chosen by the target's game class (the volume's enter and
    // leave lists); null when nothing is stored for that target.
    std::function<std::vector<int32_t>*(kxEntity& node, int32_t targetTypeId)> route;
    // An id field that starts a link only while it is 0 (otherwise a new link replaces it).
    bool onlyWhileEmpty = false;
};

// What happens after a node is read from a file.
enum class kxLoadRefresh
{
    Summary,     // the summary lines and colours are written again
    ColoursOnly, // only the two colours are set again
    Nothing,     // neither changes after construction
};

struct kxEditNodeRow
{
    const char* editClass = "";  // "kxEditCountTrigger"
    const char* gameClass = "";  // "kxCountTrigger"; HashTypeName of it is the class id
    std::function<std::unique_ptr<kxEntity>()> create; // a game node of the class with its defaults
    const char* title = "";      // the default title; "" when the class sets none
    int lineCount = 1;
    // The summary lines (at most lineCount; missing lines stay empty).
    std::function<std::vector<kxString>(kxEntity& node)> summary;
    kxBoxColours colours = kxActionColours;
    kxLoadRefresh loadRefresh = kxLoadRefresh::Summary;
    // Links from this box are made without asking the target's CanAcceptLink.
    bool noAcceptCheck = false;
    std::vector<kxLinkBinding> links;
    // Kinds offered although nothing is stored for them.
    std::vector<LinkKind> storesNothing;
    // Further rules; null answers true.
    std::function<bool(kxEntity& node, int32_t targetTypeId, LinkKind kind)> canLinkTo;
    std::function<bool(kxEntity& node, int32_t sourceTypeId, LinkKind kind)> canAcceptLink;
    // The settings dialog; true when confirmed and taken over. Null: no settings.
    std::function<bool(QWidget* parent, kxEntity& node)> showSettings;
    // Takes a pose sent from the game window; null for nodes without a pose.
    std::function<void(kxEntity& node, const kxTriggerSendOrientation& pose)> place;
};

// --- Link operations of a row (the box rules plus the row's own) ---

bool RowHasLinkKind(const kxEditNodeRow& row, kxEntity& node, LinkKind kind);
// The target is given by its node id and game class id.
void RowAddLink(const kxEditNodeRow& row, kxEntity& node, int32_t targetId, int32_t targetTypeId, LinkKind kind);
void RowRemoveLink(const kxEditNodeRow& row, kxEntity& node, int32_t targetId, int32_t targetTypeId, LinkKind kind);
// Every id linked with the kind, in binding order (what is drawn and what a new link may not
// repeat); 0 entries of id fields are left out.
std::vector<int32_t> RowLinkedIds(const kxEditNodeRow& row, kxEntity& node, LinkKind kind);
bool RowCanLinkTo(const kxEditNodeRow& row, kxEntity& node, int32_t targetTypeId, LinkKind kind);
bool RowCanAcceptLink(const kxEditNodeRow& row, kxEntity& node, int32_t sourceTypeId, LinkKind kind);
// The summary lines, exactly lineCount of them.
std::vector<kxString> RowSummary(const kxEditNodeRow& row, kxEntity& node);

// --- The table ---

const std::vector<kxEditNodeRow>& EditNodeRows();
// By edit class name, or by game class id; null when no row has it.
const kxEditNodeRow* FindEditNodeRow(const char* editClass);
const kxEditNodeRow* FindEditNodeRowByType(int32_t gameTypeId);

// The groups of rows (one per file); NodeRows.cpp joins them.
void AddLogicNodeRows(std::vector<kxEditNodeRow>& rows);
void AddVolumeNodeRows(std::vector<kxEditNodeRow>& rows);
void AddCarNodeRows(std::vector<kxEditNodeRow>& rows);
void AddStagingNodeRows(std::vector<kxEditNodeRow>& rows);
void AddFlowNodeRows(std::vector<kxEditNodeRow>& rows);
void AddPeopleNodeRows(std::vector<kxEditNodeRow>& rows);
void AddRaceNodeRows(std::vector<kxEditNodeRow>& rows);

// The vehicle types the data folders hold: "Vehicles\*.KXC" less the extension.
std::vector<kxString> VehicleTypeNames();
// The pedestrian kinds: the folders under "Pedestrians", listed when the editor starts (or
// when first asked); RefreshPedestrianList lists them again.
const std::vector<kxString>& EditorPedestrianList();
void RefreshPedestrianList();
// 0 "Add score" to 6 "End game".
std::vector<kxString> MPActionNames();
