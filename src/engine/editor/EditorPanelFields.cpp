// The editor panel's object and component editors: one editor a kind of field value,
// the add-component menu, commands and removal.
#include "engine/editor/EditorPanel.h"
#include "engine/editor/EditorPanelParts.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/app/SceneWatch.h"
#include "engine/assets/AssetKinds.h"
#include "engine/app/Window.h"
#include "engine/base/JsonText.h"
#include "engine/audio/Audio.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/SceneInstances.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"
#include "engine/world/World.h"

namespace tap {

using namespace editor_panel_parts;

void EditorPanel::drawObject(SceneObject o) {
    // ImGui builds widget ids from labels, so the pushed slot keeps the edit state of "##name" or
    // "tag" for one object from carrying over when another object is drawn.
    ImGui::PushID(static_cast<int>(o.handle().slot));
    const std::string key = "object/" + std::to_string(o.handle().slot);
    std::function<bool()> restore;
    // The old state is captured before any widget runs, because the setters below write straight
    // to the object and the earlier values would be gone by the time endEdit is called.
    if (wantsBefore(key)) {
        struct State {
            std::string name, tag;
            int layer;
            bool active;
            Vec3 position, scale;
            Quat rotation;
        } was{o.name(), o.tag(), o.layer(), o.activeSelf(), o.localPosition(), o.localScale(), o.localRotation()};
        // The lambda owns a copy of the state and tests the object again when it runs: false means
        // there was no object left to restore, true that all seven values were put back.
        restore = [o, was] {
            if (!o) return false;
            o.setName(was.name);
            o.setTag(was.tag);
            o.setLayer(was.layer);
            o.setActive(was.active);
            o.setLocalPosition(was.position);
            o.setLocalRotation(was.rotation);
            o.setLocalScale(was.scale);
            return true;
        };
    }
    bool objectChanged = false;
    ImGui::BeginGroup();
    std::string name = o.name();
    // A negative width ends the field 60 pixels short of the right edge, which leaves room for the
    // checkbox on the same line.
    ImGui::SetNextItemWidth(-60);
    // With EnterReturnsTrue the field itself reports only Enter, so the second test catches
    // leaving it by Tab or a click. The comparison keeps an unchanged name from counting as an
    // edit.
    if ((ImGui::InputText("##name", &name, ImGuiInputTextFlags_EnterReturnsTrue) || ImGui::IsItemDeactivatedAfterEdit()) &&
        name != o.name()) {
        o.setName(name);
        objectChanged = true;
    }
    remember("object:name");
    ImGui::SameLine();
    bool active = o.activeSelf();
    if (ImGui::Checkbox("on", &active)) {
        o.setActive(active);
        objectChanged = true;
    }
    remember("object:active");
    ImGui::TextDisabled("%s", o.path().c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("Look at")) lookAt(o);
    remember("button:Look at");
    ImGui::SameLine();
    // Duplicate and Delete are handed to later rather than called here, because the rest of this
    // method still reads o and its components.
    if (ImGui::SmallButton("Duplicate")) later([this, o] { duplicate(o); });
    remember("button:Duplicate");
    ImGui::SameLine();
    if (ImGui::SmallButton("Delete")) later([this, o] { remove(o); });
    remember("button:Delete");

    std::string tag = o.tag();
    ImGui::SetNextItemWidth(120);
    if ((ImGui::InputText("tag", &tag, ImGuiInputTextFlags_EnterReturnsTrue) || ImGui::IsItemDeactivatedAfterEdit()) &&
        tag != o.tag()) {
        o.setTag(tag);
        objectChanged = true;
    }
    ImGui::SameLine();
    int layer = o.layer();
    ImGui::SetNextItemWidth(80);
    if (ImGui::InputInt("layer", &layer)) {
        // Layers run from 0 to 31: typing 40 stores 31, and stepping down from 0 stores 0. The
        // layer is read again on the next frame, so the field then shows the clamped number.
        o.setLayer(std::clamp(layer, 0, 31));
        objectChanged = true;
    }

    if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
        // Only a drag writes the angles back, so the snapping below alters what is shown and
        // leaves the stored rotation alone. For example 359.9997 is within 0.0005 of 360 and shows
        // as 0.
        Vec3 p = o.localPosition(), e = o.localEulerAngles(), s = o.localScale();
        // An angle a hair below 0 or 360 shows as 0, not as "-0.000" or "360.000".
        for (float* a : {&e.x, &e.y, &e.z})
            if (std::fabs(*a) < 5e-4f || std::fabs(*a - 360) < 5e-4f) *a = 0;
        // DragFloat3 reads and writes three floats starting at p.x, so Vec3 must keep x, y and z
        // adjacent and in that order.
        if (ImGui::DragFloat3("position", &p.x, 0.05f)) {
            o.setLocalPosition(p);
            objectChanged = true;
        }
        remember("transform:position");
        if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) {
            o.setLocalEulerAngles(e);
            objectChanged = true;
        }
        if (ImGui::DragFloat3("scale", &s.x, 0.01f)) {
            o.setLocalScale(s);
            objectChanged = true;
        }
    }
    // EndGroup turns everything since BeginGroup into one ImGui item, so item queries made right
    // after it answer for the whole block and not just for the last slider.
    ImGui::EndGroup();
    endEdit(key, o.name() + "'s name, state or placement", objectChanged, std::move(restore));
    const std::vector<Component*> components = o.components();
    // The index becomes the ImGui id, which keeps two components of one type on the same object
    // apart. Components are drawn outside the group above and record their own edits in drawField.
    for (size_t i = 0; i < components.size(); ++i) drawComponent(*components[i], static_cast<int>(i));
    ImGui::Spacing();
    drawAddComponent(o);
    ImGui::PopID();
}

// The reference c is used only while drawing. Actions passed to later carry the component's handle
// and resolve it again when they run, so an action whose component has gone in the meantime does
// nothing.
void EditorPanel::drawComponent(Component& c, int index) {
    const ComponentType& type = c.componentType();
    ImGui::PushID(index);
    // The header spans the whole width, and AllowItemOverlap lets the checkbox drawn over its
    // right end take its own clicks.
    const bool open = ImGui::CollapsingHeader(type.name().c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowItemOverlap);
    helpTooltip(type.help());
    remember("component:" + type.name());
    // Without an id the popup attaches to the last item, here the header, so this has to stay
    // ahead of the checkbox, which would otherwise own the right click.
    if (ImGui::BeginPopupContextItem()) {
        if (ImGui::MenuItem("Remove component")) {
            const Handle h = c.handle();
            later([this, h] {
                if (Component* target = resolveComponent(h)) removeComponent(*target);
            });
        }
        ImGui::EndPopup();
    }
    // The cast limits the switch to components derived from Behaviour; others get a header with no
    // checkbox.
    if (dynamic_cast<Behaviour*>(&c)) {
        ImGui::SameLine(ImGui::GetContentRegionMax().x - 24);
        bool enabled = c.enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) c.setEnabled(enabled);
        helpTooltip("enabled");
    }
    if (open) {
        for (const FieldDesc& f : type.fields())
            if (!f.meta.isHidden) drawField(c, f);
        const auto& commands = type.commands();
        for (size_t i = 0; i < commands.size(); ++i) {
            const CommandDesc& cmd = commands[i];
            if (i > 0 && ImGui::GetContentRegionAvail().x > ImGui::CalcTextSize(cmd.label.c_str()).x + 24) ImGui::SameLine();
            if (ImGui::Button(cmd.label.c_str())) {
                const Handle ref = c.handle();
                later([this, ref, label = cmd.label, method = cmd.method] {
                    if (Component* target = resolveComponent(ref)) runMethod(*target, label, method);
                });
            }
            remember("command:" + type.name() + "." + cmd.label);
        }
    }
    ImGui::PopID();
}

// Draws one field with its undo capture, then the buttons for the field's menu items, and returns
// whether the value changed in this frame. drawValue does the editing through a pointer, whatever
// the field's type.
bool EditorPanel::drawField(Component& c, const FieldDesc& f) {
    if (!f.meta.headerText.empty()) {
        ImGui::Spacing();
        ImGui::TextDisabled("%s", f.meta.headerText.c_str());
        ImGui::Separator();
    }
    // The id names the field by component type and is used for the remembered widget names, while
    // the key starts with the component's slot, so the same field on two components of one type
    // has two undo keys.
    const std::string id = c.componentType().name() + "." + f.name;
    const std::string key = std::to_string(c.handle().slot) + "/" + f.name;
    bool changed = false;
    // What undo puts back: the field's value before the widget under the pointer changes it.
    std::function<bool()> restore;
    if (wantsBefore(key)) {
        // A fresh component of the same type holds the old value, which lets a field of any type
        // be saved with its own read, write and copy. Only this one field of it means anything. It
        // is shared because std::function needs a callable that can be copied.
        std::shared_ptr<Component> before(c.componentType().create());
        f.read(&c, [&](const void* v) { f.write(before.get(), [&](void* dst) { f.type->copy(dst, v); }); });
        // The handle and the field's name are captured instead of c and f, and both are looked up
        // when undo runs. If the component is gone, has another type or lacks the field, nothing
        // is written and the result is false.
        restore = [handle = c.handle(), type = &c.componentType(), name = f.name, before] {
            Component* now = resolveComponent(handle);
            const FieldDesc* field = type->field(name);
            if (!now || &now->componentType() != type || !field) return false;
            field->read(before.get(), [&](const void* v) { field->write(now, [&](void* dst) { field->type->copy(dst, v); }); });
            return true;
        };
    }
    ImGui::BeginGroup();
    // A stored field is edited in place; a property's value is the getter's copy, and
    // goes back through the setter only when the panel changed it.
    f.read(&c, [&](const void* cv) {
        // The widgets need to write through the pointer, hence the cast. The write back sits
        // inside the callback because v points at the value that read passes in, which for a
        // property is a temporary copy.
        void* v = const_cast<void*>(cv);
        changed = drawValue(id, f.name.c_str(), *f.type, v, &f.meta);
        if (changed && f.isProperty()) f.write(&c, [&](void* dst) { f.type->copy(dst, v); });
    });
    ImGui::EndGroup();
    // restore is empty unless wantsBefore asked for the old value in this frame.
    endEdit(key, f.name + " of " + c.componentType().name(), changed, std::move(restore));
    if (!f.meta.menuItems.empty()) {
        const Handle ref = c.handle();
        // The right-click menu and the small buttons below both go through run, which copies the
        // label and method name so that the deferred action does not depend on this call's
        // references.
        auto run = [&](const std::string& label, const std::string& method) {
            later([this, ref, label, method] {
                if (Component* target = resolveComponent(ref)) runMethod(*target, label, method);
            });
        };
        if (ImGui::BeginPopupContextItem(("menu:" + id).c_str())) {
            for (auto& [label, method] : f.meta.menuItems)
                if (ImGui::MenuItem(label.c_str())) run(label, method);
            ImGui::EndPopup();
        }
        ImGui::Indent();
        for (size_t i = 0; i < f.meta.menuItems.size(); ++i) {
            const auto& [label, method] = f.meta.menuItems[i];
            if (i > 0) ImGui::SameLine();
            // ImGui hashes the text after ## into the id without showing it, so equal labels on
            // two fields remain separate buttons.
            if (ImGui::SmallButton((label + "##" + f.name).c_str())) run(label, method);
            remember("menu:" + id + "." + label);
        }
        ImGui::Unindent();
    }
    return changed;
}

// Picks the editor by the type's kind and returns true if the value was changed. v must point to a
// live value of exactly type t, since each case casts it unchecked. Arrays and records call back
// here for their contents, and id grows on the way: field "x" of the third element of "Door.stops"
// is "Door.stops[2].x". meta may be null.
bool EditorPanel::drawValue(const std::string& id, const char* label, const TypeDesc& t, void* v, const FieldMeta* meta) {
    bool changed = false;
    ImGui::PushID(label);
    switch (t.kind) {
        case Kind::Bool: changed = ImGui::Checkbox(label, static_cast<bool*>(v)); break;
        case Kind::Int: changed = drawInt(label, static_cast<int32_t*>(v), meta); break;
        case Kind::Float: changed = drawFloat(label, static_cast<float*>(v), meta); break;
        case Kind::String: changed = drawString(label, static_cast<std::string*>(v)); break;
        case Kind::Vec2: changed = ImGui::DragFloat2(label, &static_cast<Vec2*>(v)->x, 0.05f); break;
        case Kind::Vec3: changed = ImGui::DragFloat3(label, &static_cast<Vec3*>(v)->x, 0.05f); break;
        case Kind::Rgba:
            // The HDR flag lifts the upper limit of 1, so brighter channel values can be entered.
            // ColorEdit4 needs the four channels stored next to each other, starting at r.
            changed = ImGui::ColorEdit4(label, &static_cast<Rgba*>(v)->r, ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR);
            break;
        case Kind::Enum: changed = drawEnum(label, t, v); break;
        case Kind::ObjectRef: changed = drawObjectRef(label, static_cast<SceneObject*>(v)); break;
        case Kind::ComponentRef: changed = drawComponentRef(label, t, static_cast<Handle*>(v)); break;
        case Kind::AssetRef: changed = drawAssetRef(label, t, v); break;
        // A list or a record is a tree node: it says its help on its own header.
        case Kind::Array: changed = drawArray(id, label, t, v, meta); break;
        case Kind::Record: changed = drawRecord(id, label, t, v, meta); break;
    }
    if (t.kind != Kind::Array && t.kind != Kind::Record) {
        remember("field:" + id);
        if (meta) helpTooltip(meta->helpText);
    }
    ImGui::PopID();
    return changed;
}

// Without a range, or without meta as for array elements, the value is dragged freely, five pixels
// for each whole step. Range limits lose their fraction, so 0.5 to 9.9 gives a slider from 0 to 9.
bool EditorPanel::drawInt(const char* label, int32_t* i, const FieldMeta* meta) {
    if (meta && meta->hasRange)
        return ImGui::SliderInt(label, i, static_cast<int>(meta->rangeMin), static_cast<int>(meta->rangeMax));
    return ImGui::DragInt(label, i, 0.2f);
}

bool EditorPanel::drawFloat(const char* label, float* f, const FieldMeta* meta) {
    // The drag speed follows the value: 0.01 a pixel up to a magnitude of 1, then one percent of
    // it, so 250 moves by 2.5 a pixel. Equal limits of 0 and 0 tell DragFloat that there is no
    // bound.
    bool changed = meta && meta->hasRange ? ImGui::SliderFloat(label, f, meta->rangeMin, meta->rangeMax)
                                          : ImGui::DragFloat(label, f, 0.01f * std::max(1.f, std::fabs(*f)), 0, 0, "%.4g");
    // An edit that ends in infinity or NaN is stored as 0. The test needs a change first, so
    // merely showing a value does not alter it.
    if (changed && !std::isfinite(*f)) *f = 0;
    return changed;
}

bool EditorPanel::drawString(const char* label, std::string* value) {
    // Applied when the field is left or Enter is pressed: a file name typed is not read
    // at every letter.
    std::string s = *value;
    // While typing goes on, *value is left alone. ImGui keeps the unfinished text itself as long
    // as the field is active, so s may start from the old value on every frame.
    const bool enter = ImGui::InputText(label, &s, ImGuiInputTextFlags_EnterReturnsTrue);
    if (!enter && !ImGui::IsItemDeactivatedAfterEdit()) return false;
    // This must be compared before the assignment; Enter on unchanged text then returns false and
    // counts as no edit.
    const bool changed = s != *value;
    *value = s;
    return changed;
}

bool EditorPanel::drawEnum(const char* label, const TypeDesc& t, void* v) {
    bool changed = false;
    const int current = t.getEnum(v);
    std::string shown(t.enumName(current));
    // A stored number that matches no named value is shown as the number, for example "7", instead
    // of an empty box.
    if (shown.empty()) shown = std::to_string(current);
    if (ImGui::BeginCombo(label, shown.c_str())) {
        for (auto& [name, value] : t.enumValues)
            if (ImGui::Selectable(name.c_str(), value == current)) {
                t.setEnum(v, value);
                // Picking the entry that is already set reports no change.
                changed = value != current;
            }
        ImGui::EndCombo();
    }
    return changed;
}

bool EditorPanel::drawObjectRef(const char* label, SceneObject* o) {
    bool changed = false;
    if (ImGui::BeginCombo(label, refLabel(*o).c_str())) {
        if (ImGui::Selectable("(none)", !*o)) {
            changed = static_cast<bool>(*o);
            *o = {};
        }
        const std::vector<SceneObject> all = world_.scene().objects(true);
        // The clipper has only the rows in view submitted, which keeps a long object list cheap to
        // draw. It relies on all rows having the same height.
        ImGuiListClipper clip;
        clip.Begin(static_cast<int>(all.size()));
        while (clip.Step())
            for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i)
                if (ImGui::Selectable(refLabel(all[static_cast<size_t>(i)]).c_str(), all[static_cast<size_t>(i)] == *o)) {
                    changed = !(all[static_cast<size_t>(i)] == *o);
                    *o = all[static_cast<size_t>(i)];
                }
        ImGui::EndCombo();
    }
    if (ImGui::BeginDragDropTarget()) {
        // The payload is the raw bytes of a Handle, so whatever starts a drag under this name must
        // supply exactly that. memcpy avoids relying on the alignment of ImGui's buffer.
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("tapline-object")) {
            Handle h;
            std::memcpy(&h, p->Data, sizeof h);
            *o = SceneObject(h);
            changed = true;
        }
        ImGui::EndDragDropTarget();
    }
    return changed;
}

bool EditorPanel::drawComponentRef(const char* label, const TypeDesc& t, Handle* h) {
    bool changed = false;
    // A handle whose component is gone resolves to null and shows as "(none)", just like an empty
    // one. Showing it does not clear it: the stored handle changes only when an entry is picked.
    Component* current = resolveComponent(*h);
    const std::string shown = current ? current->object().path() + " (" + current->componentType().name() + ")" : "(none)";
    if (ImGui::BeginCombo(label, shown.c_str())) {
        if (ImGui::Selectable("(none)", current == nullptr)) {
            changed = current != nullptr;
            *h = {};
        }
        // The list is limited to the field's target type. The slot after ## is part of the id but
        // not of the visible label, so components on objects with equal paths remain separate
        // entries.
        for (Component* c : world_.scene().findAll(t.target()))
            if (ImGui::Selectable((c->object().path() + "##" + std::to_string(c->handle().slot)).c_str(), c == current)) {
                changed = c != current;
                *h = c->handle();
            }
        ImGui::EndCombo();
    }
    return changed;
}

bool EditorPanel::drawAssetRef(const char* label, const TypeDesc& t, void* v) {
    bool changed = false;
    std::shared_ptr<Asset> current = t.getAsset(v);
    // An asset without an id is shown by its path.
    const std::string shown = current ? (current->id.empty() ? current->path : current->id) : "(none)";
    if (ImGui::BeginCombo(label, shown.c_str())) {
        if (ImGui::Selectable("(none)", !current)) {
            changed = current != nullptr;
            t.setAsset(v, nullptr);
        }
        // The choices come from the scene's SceneAssets; a scene without that data offers only
        // "(none)".
        if (auto* assets = world_.scene().findData<SceneAssets>())
            for (const auto& a : assets->list) {
                // Only assets of the field's type are offered.
                const AssetKind* kind = a ? AssetKinds::instance().find(*a) : nullptr;
                // An empty entry or an asset of an unregistered kind has no kind here and is
                // skipped along with the other types.
                if (!kind || kind->typeName != t.name) continue;
                if (ImGui::Selectable(a->id.c_str(), a == current)) {
                    changed = a != current;
                    t.setAsset(v, a);
                }
            }
        ImGui::EndCombo();
    }
    return changed;
}

bool EditorPanel::drawArray(const std::string& id, const char* label, const TypeDesc& t, void* v, const FieldMeta* meta) {
    bool changed = false;
    const size_t n = t.arraySize(v);
    const std::string head = std::string(label) + " [" + std::to_string(n) + "]";
    const bool open = ImGui::TreeNode(head.c_str());
    remember("field:" + id);
    helpTooltip(meta ? meta->helpText : "");
    if (open) {
        int size = static_cast<int>(n);
        ImGui::SetNextItemWidth(100);
        // A typed size waits for Enter, so typing 100 over 50 does not first cut the array to one
        // element and lose the rest.
        if (ImGui::InputInt("size", &size, 1, 10, ImGuiInputTextFlags_EnterReturnsTrue)) {
            // The clamp comes before the cast, since a negative size turned into size_t would be
            // huge. A size of -3 gives 0 elements.
            t.arrayResize(v, static_cast<size_t>(std::clamp(size, 0, kMaxElements)));
            changed = true;
        }
        // The size is asked for again because the resize above may have changed it. With 620
        // elements, 500 are drawn and the line below says "... 120 more".
        const size_t shown = std::min(t.arraySize(v), kShownElements);
        for (size_t i = 0; i < shown; ++i) {
            const std::string el = std::to_string(i);
            // The |= operator evaluates drawValue even when changed is already true; a
            // short-circuiting || would stop drawing after the first edited element. Elements get
            // no meta, so they have no range or help.
            changed |= drawValue(id + "[" + el + "]", el.c_str(), *t.element, t.arrayAt(v, i), nullptr);
        }
        if (t.arraySize(v) > shown) ImGui::TextDisabled("... %zu more", t.arraySize(v) - shown);
        ImGui::TreePop();
    }
    return changed;
}

// Makes no undo capture of its own: drawField has already saved the whole top-level value that
// this record is part of.
bool EditorPanel::drawRecord(const std::string& id, const char* label, const TypeDesc& t, void* v, const FieldMeta* meta) {
    bool changed = false;
    const bool open = ImGui::TreeNode(label);
    remember("field:" + id);
    helpTooltip(meta ? meta->helpText : "");
    if (open) {
        for (const FieldDesc& f : t.fields) {
            if (f.meta.isHidden) continue;
            if (!f.meta.headerText.empty()) ImGui::TextDisabled("%s", f.meta.headerText.c_str());
            f.read(v, [&](const void* cv) {
                void* fv = const_cast<void*>(cv);
                const bool c = drawValue(id + "." + f.name, f.name.c_str(), *f.type, fv, &f.meta);
                // A property inside the record goes back through its setter first. If the record
                // is itself a property's copy, the caller then writes the whole record back,
                // because changed is passed up.
                if (c && f.isProperty()) f.write(v, [&](void* dst) { f.type->copy(dst, fv); });
                changed |= c;
            });
        }
        ImGui::TreePop();
    }
    return changed;
}

void EditorPanel::drawAddComponent(SceneObject o) {
    if (ImGui::Button("Add Component", ImVec2(-1, 0))) ImGui::OpenPopup("add-component");
    remember("button:Add Component");
    if (!ImGui::BeginPopup("add-component")) return;
    // The tree is built the first time the popup opens and kept for the rest of the run, so
    // component types have to be registered before then.
    static const MenuNode menu = componentMenu();
    // A std::function is used so that the lambda can call itself for submenus. prefix is the path
    // walked so far: item "Box" under "Shapes" is remembered as "add:Shapes/Box".
    std::function<void(const MenuNode&, const std::string&)> walk = [&](const MenuNode& n, const std::string& prefix) {
        for (auto& [name, child] : n.children) {
            const std::string path = prefix + name + "/";
            const bool open = ImGui::BeginMenu(name.c_str());
            remember("add:" + path);
            if (open) {
                walk(child, path);
                ImGui::EndMenu();
            }
        }
        for (auto& [name, type] : n.items) {
            const bool picked = ImGui::MenuItem(name.c_str());
            remember("add:" + prefix + name);
            helpTooltip(type->help());
            if (picked) {
                const ComponentType* t = type;
                later([this, o, t] {
                    // The object may be gone by the time the action runs, so it is tested again
                    // before the component is added.
                    if (!o) return;
                    o.addComponent(*t);
                    status_ = "added " + t->name() + " to " + o.path();
                });
            }
        }
    };
    walk(menu, "");
    // The popup is a window of its own and can reach past the one that opened it, so its rectangle
    // is recorded separately. It must be read before EndPopup, while the popup is still the
    // current window.
    ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    panelRects_.push_back({p.x, p.y, s.x, s.y});
    ImGui::EndPopup();
}

void EditorPanel::removeComponent(Component& c) {
    // The message is built first because c must not be read once the scene has removed it.
    status_ = "removed " + c.componentType().name() + " from " + c.object().path();
    world_.scene().removeComponent(c);
}

void EditorPanel::runMethod(Component& c, const std::string& label, const std::string& method) {
    const ComponentType& type = c.componentType();
    // The text is put together before the call, and c is not read afterwards, because the method
    // may change or remove the component.
    const std::string where = "\"" + label + "\" on " + type.name() + " of " + c.object().path();
    // found starts as true so that a call that fails before it returns a result is reported as
    // failed, and not as a missing method.
    bool found = true;
    const bool ok = world_.guard(&c, Hook::Frame, [&] { found = type.call(c, method); });
    if (!found)
        status_ = where + ": the component has no method " + method;
    else if (!ok)
        status_ = where + " failed (see the log)";
    else
        status_ = "ran " + where;
    log().info("editor panel: " + status_);
}

}  // namespace tap
