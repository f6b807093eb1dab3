/*
 * Runs one labelled editor action on one component of a scene file and saves the result, or lists
 * the actions a scene offers. Both entry points first load the file into a headless world that is
 * not playing. A run then narrows down to one object, one component and one method, and stops with
 * exit code 2 when a step does not settle on a single answer. Only then do the editor behaviours
 * begin, the method run and the scene get written; the write goes to the file that was read, so it
 * comes last.
 */
#include "engine/app/SceneCommand.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/reflect/ComponentType.h"
#include "engine/world/World.h"

namespace tap {

namespace {

// One thing a level maker can run on a component: a command, or a field's menu item.
struct Entry {
    std::string label;
    std::string field;  // empty for a command
    std::string method;
};

// Commands come first, then menu items in field order. A label carried by two fields gives two
// entries, told apart by `field`.
std::vector<Entry> entriesOf(const ComponentType& type) {
    std::vector<Entry> out;
    for (auto& c : type.commands()) out.push_back({c.label, "", c.method});
    for (auto& f : type.fields())
        for (auto& [label, method] : f.meta.menuItems) out.push_back({label, f.name, method});
    return out;
}

// A menu item "Snap" of the field `offset` that calls `snapNow` reads: "Snap"  (menu item of
// offset: snapNow).
std::string describe(const Entry& e) {
    return "\"" + e.label + "\"  (" + (e.field.empty() ? "command" : "menu item of " + e.field) + ": " + e.method + ")";
}

std::string objectLabel(SceneObject o) { return o.path() + (o.isTemplate() ? " (template)" : ""); }

void listEntries(std::ostream& out, SceneObject o, const Component& c) {
    for (auto& e : entriesOf(c.componentType()))
        out << objectLabel(o) << "  " << c.componentType().name() << "  " << describe(e) << "\n";
}

// `world` is set even when `ok` is false. The objects and component pointers that run() works with
// belong to this world's scene, so the Loaded has to outlive them.
struct Loaded {
    std::unique_ptr<World> world;
    bool ok = false;
};

Loaded load(const std::filesystem::path& file, const std::filesystem::path& prefsFile, std::ostream& err) {
    WorldOptions options;
    options.headless = true;
    options.playing = false;
    options.prefsFile = prefsFile;
    Loaded l{std::make_unique<World>(options)};
    SceneLoadResult r = loadSceneFile(*l.world, file);
    // The problems are printed here, so callers only have to return their exit code.
    if (!r.ok()) {
        err << problemsText(r.problems) << "tapline command: " << file.string() << " was not loaded\n";
        return l;
    }
    l.world->setScene(std::move(r.scene));
    l.ok = true;
    return l;
}

// By path ("/Track/Gate", or "Track/Gate") or by name; several matches are refused.
std::vector<SceneObject> findObjects(const Scene& scene, const std::string& what) {
    std::vector<SceneObject> out;
    // A slash anywhere makes it a path: "Track/Gate" is compared as "/Track/Gate", while "Gate" is
    // compared with object names only.
    bool byPath = what.find('/') != std::string::npos;
    std::string path = what.empty() || what[0] == '/' ? what : "/" + what;
    for (SceneObject o : scene.objects(true))
        if (byPath ? o.path() == path : o.name() == what) out.push_back(o);
    return out;
}

int run(const SceneCommandRequest& rq, std::ostream& out, std::ostream& err) {
    Loaded l = load(rq.scene, rq.prefsFile, err);
    if (!l.ok) return 2;
    World& world = *l.world;
    const std::string where = rq.scene.string();

    std::vector<SceneObject> objects = findObjects(world.scene(), rq.object);
    // Zero and several matches are both refused, since the command would otherwise change an
    // object nobody singled out. For several, the paths are listed so that one can be copied into
    // the next call.
    if (objects.size() != 1) {
        err << "tapline command: " << where << ": "
            << (objects.empty() ? "no object named '" + rq.object + "'"
                                : std::to_string(objects.size()) + " objects are named '" + rq.object +
                                      "'; name one by its path:")
            << "\n";
        for (SceneObject o : objects) err << "  " << objectLabel(o) << "\n";
        return 2;
    }
    SceneObject object = objects[0];

    // An unknown type name gives null here, which leaves `matches` empty and ends in the same
    // message as a known type the object lacks. Matching by derivation means a base type's name
    // can find two components of different types, which is refused as well.
    const ComponentType* wanted = ComponentRegistry::instance().find(rq.component);
    std::vector<Component*> matches;
    for (Component* c : object.components())
        if (wanted && c->componentType().derivesFrom(*wanted)) matches.push_back(c);
    if (matches.size() != 1) {
        err << "tapline command: " << objectLabel(object) << " has "
            << (matches.empty() ? "no " + rq.component + " component" : std::to_string(matches.size()) + " " + rq.component +
                                                                          " components; the command needs one")
            << "; its components:";
        for (Component* c : object.components()) err << " " << c->componentType().name();
        err << "\n";
        return 2;
    }
    Component& component = *matches[0];
    // The component's own type, not `wanted`: when a base type's name was given, the labels looked
    // up are still those of the actual component.
    const ComponentType& type = component.componentType();

    // A command's label first; then a field menu item's, by its label or as "field/label".
    std::vector<Entry> entries = entriesOf(type);
    const Entry* chosen = nullptr;
    for (auto& e : entries)
        if (e.field.empty() && e.label == rq.label) chosen = &e;
    // Filled only when no command has the label. With a command "Reset" and a menu item "Reset" on
    // the field `speed`, "Reset" runs the command and "speed/Reset" reaches the item.
    std::vector<const Entry*> items;
    if (!chosen)
        for (auto& e : entries)
            if (!e.field.empty() && (e.label == rq.label || e.field + "/" + e.label == rq.label)) items.push_back(&e);
    if (!chosen && !items.empty()) {
        chosen = items[0];
        // Sharing a label is ambiguous only when the methods differ. The call below gets the
        // component and the method but no field, so two fields whose items both call `shuffle`
        // come to the same thing, and it runs once.
        for (const Entry* e : items)
            if (e->method != chosen->method) {
                err << "tapline command: " << objectLabel(object) << " " << type.name() << ": \"" << rq.label
                    << "\" is a menu item of several fields that call different methods; name one as FIELD/LABEL:\n";
                for (const Entry* i : items) err << "  \"" << i->field << "/" << i->label << "\"  (" << i->method << ")\n";
                return 2;
            }
    }
    if (!chosen) {
        err << "tapline command: " << objectLabel(object) << " " << type.name() << " has no command or menu item \""
            << rq.label << "\"";
        if (entries.empty()) {
            err << "; it has none\n";
        } else {
            err << "; its labels:\n";
            for (auto& e : entries) err << "  " << describe(e) << "\n";
        }
        return 2;
    }

    // Edit mode: the editor's behaviours begin, then the command runs; a failure in
    // either leaves the file as it was.
    bool ok = world.beginEditorBehaviours();
    // The && keeps the command from running when an editor behaviour failed to begin. The call
    // goes through the world's guard, whose result decides whether the scene is saved.
    ok = ok && world.guard(&component, Hook::Command, [&] { type.call(component, chosen->method); });
    if (!ok) {
        err << "tapline command: \"" << rq.label << "\" on " << objectLabel(object) << " " << type.name()
            << " failed; " << where << " was not written\n";
        // Covers both stages, since either one can have brought the run here.
        for (auto& [failure, n] : world.failureCounts()) err << "  " << failure << "\n";
        return 1;
    }
    world.scene().endOfFrame();  // what the command destroyed goes before the scene is written

    std::string error;
    if (!saveScene(world.scene(), rq.scene, &error)) {
        err << "tapline command: " << error << "\n";
        return 1;
    }
    out << "ran \"" << rq.label << "\" on " << objectLabel(object) << " " << type.name() << "; wrote " << where << "\n";
    return 0;
}

}  // namespace

// Wraps run() and passes its exit code through unchanged. The echo level holds until this function
// returns, and min leaves a level already below Debug as it is.
int runSceneCommand(const SceneCommandRequest& request, std::ostream& out, std::ostream& err) {
    // What a command writes to the log (a tester's distances, a recorder's times) is
    // the output the level maker asked for.
    ScopedEchoLevel echo(std::min(log().echoLevel(), LogLevel::Debug));
    try {
        return run(request, out, err);
    } catch (const std::exception& e) {
        // Loading or writing threw outside any hook: the file is left as it was.
        err << "tapline command: " << e.what() << "\n";
        // The same code as for a failed command, so a caller need not tell the two apart.
        return 1;
    }
}

int listSceneCommands(const std::filesystem::path& scene, std::ostream& out, std::ostream& err) {
    Loaded l = load(scene, {}, err);
    if (!l.ok) return 2;
    // Counts entries over the whole scene, so the line saying there are none is printed at most
    // once, and not for each component without entries.
    size_t n = 0;
    for (SceneObject o : l.world->scene().objects(true))
        for (Component* c : o.components()) {
            n += entriesOf(c->componentType()).size();
            listEntries(out, o, *c);
        }
    if (n == 0) out << scene.string() << ": no component has commands or menu items\n";
    return 0;
}

}  // namespace tap
