/*
 * Registers the two test components with the reflection system, field by field, so that scene
 * files can name them and set those fields.
 */
#include "io/TestComponents.h"

TAP_REGISTER(tap::test::Everything, tap::Behaviour) {
    t.menu("Tests/Everything");
    TAP_FIELD(b);
    TAP_FIELD(i);
    TAP_FIELD(f);
    TAP_FIELD(s);
    TAP_FIELD(v2);
    TAP_FIELD(v3);
    TAP_FIELD(c);
    TAP_FIELD(mood);
    TAP_FIELD(obj);
    TAP_FIELD(other);
    TAP_FIELD(mat);
    TAP_FIELD(list);
    TAP_FIELD(keys);
    TAP_FIELD(key);
    TAP_FIELD(objs);
    TAP_FIELD(hiddenCounter).hidden();
}

TAP_REGISTER(tap::test::Plain, tap::Behaviour) { TAP_FIELD(x); }
