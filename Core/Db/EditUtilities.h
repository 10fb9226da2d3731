#pragma once
// The shared steps that turn the selection into an undoable edit: filtering
// the selection for editing, recording a deletion with everything that
// depends on it, applying an attribute to the selection (and optionally to
// the document's defaults) and transforming a list of elements through a
// command. Most of them fill an AssocCmd that the caller hands to the
// document.

#include <cstdint>
#include <string>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"

namespace iw {

class AssocCmd;
class Command;
class DocMan;
class Element;
class Layer;
class List;
class MList;
class MName;

// The selection filter for editing: null gives null; a List gives a new
// List of its entries that are not LinkGroups, leaving out locked elements
// (own flag or the parent's) only while "SuperLocked" is on; a single
// element gives null when it is locked (whatever the preference) and the
// element itself otherwise.
OPtr<Object> FilterUnlocked(Object* x);

// Whether a selected element may be edited as itself: not the only child
// of a group or composite path lying directly in a blend, and inside a
// blend only a path without all of its points selected.
bool CanEditInContext(Element* element);

// The selection as it is edited: locked and uneditable entries dropped,
// members of a text on a path standing for it, and the children of a
// container that are all wholly selected replaced by the container
// (repeatedly, so nested groups collapse upwards). With forDeletion, a
// path with some but not all points selected does not count as wholly
// selected.
OPtr<List> NormaliseSelection(DocMan* document, MList* list, bool forDeletion);

// Records in the command the deletion of the list's elements and what
// depends on them: a clip group whose clipping path is deleted goes whole;
// a clip group whose contents all go is replaced by a copy of its clipping
// path.
void DeleteElementsCmd(DocMan* document, AssocCmd* command, MList* list);

// One undoable attribute change of the selection: every unlocked selected
// element takes the attribute on its copy; the document's default changes
// with it when nothing is selected, or when "EditsChangeDefaults" is on.
// A fill sets the fill-open flag of paths from "FillOpenPaths".
void SetAttrOnSelection(DocMan* document, MName* name, TagId tag, const TagValue* value);

// A Path, or a ClipGroup whose clipping path is a Path.
bool IsPathLike(Element* element);

// Every element's copy in the command transformed (from the last element to
// the first). A positive mode with bit 21 set transforms elements that are
// not path-like as whole elements (mode -2). A user abort between elements
// raises 0.
void TransformElements(AssocCmd* command, MList* list, const TransformRecord& transform, int32_t mode,
                       int32_t flags);

// The layer of the document's layer list whose name is the text (null when
// none).
Layer* FindLayerNamed(DocMan* document, Object* name);
// The attribute name "oldLayerName": the layer an element was grouped from.
MName* OldLayerNameKey();
// The name text of an object (an MString or MName); empty otherwise.
std::string ObjectNameText(Object* name);

}  // namespace iw
