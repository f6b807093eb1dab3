#include "io/TestComponents.h"

TAP_REGISTER(tap::test::Everything, tap::Behaviour) {
    t.menu("Tests/Everything");
    t.field(&Everything::b, "b");
    t.field(&Everything::i, "i");
    t.field(&Everything::f, "f");
    t.field(&Everything::s, "s");
    t.field(&Everything::v2, "v2");
    t.field(&Everything::v3, "v3");
    t.field(&Everything::c, "c");
    t.field(&Everything::mood, "mood");
    t.field(&Everything::obj, "obj");
    t.field(&Everything::other, "other");
    t.field(&Everything::mat, "mat");
    t.field(&Everything::list, "list");
    t.field(&Everything::keys, "keys");
    t.field(&Everything::key, "key");
    t.field(&Everything::objs, "objs");
    t.field(&Everything::hiddenCounter, "hiddenCounter").hidden();
}

TAP_REGISTER(tap::test::Plain, tap::Behaviour) { t.field(&Plain::x, "x"); }
