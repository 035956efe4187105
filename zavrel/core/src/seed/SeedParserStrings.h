// SeedParserStrings.h — the element and attribute names that both seed kinds share.
//
// The seed readers compare element and attribute names byte for byte, with case, against
// these constants (strcmp). They are constants of the program text: nothing builds them at
// start-up, so a reader may run from any static context. One member per distinct text: a
// name that is both an element and an attribute ("property", "instance") has one member.
// C++ keywords and alternative tokens ("and", "or", "not", "default") get a suffixed member
// name; their text is the seed's word unchanged.
#pragma once

struct SeedParserStrings {
    // Elements of the shared grammar.
    static constexpr char property[] = "property";
    static constexpr char propertyDeclaration[] = "propertyDeclaration";
    static constexpr char condition[] = "condition";
    static constexpr char andElement[] = "and";
    static constexpr char orElement[] = "or";
    static constexpr char notElement[] = "not";
    static constexpr char action[] = "action";
    static constexpr char arg[] = "arg";
    static constexpr char output[] = "output";
    static constexpr char actionDeclaration[] = "actionDeclaration";
    static constexpr char source[] = "source";
    static constexpr char execute[] = "execute";
    static constexpr char rollback[] = "rollback";
    static constexpr char cleanup[] = "cleanup";
    static constexpr char defaultActionSequence[] = "defaultActionSequence";
    static constexpr char param[] = "param";
    static constexpr char prerequisite[] = "prerequisite";
    static constexpr char feature[] = "feature";
    static constexpr char instance[] = "instance";
    static constexpr char deploymentUnitRef[] = "deploymentUnitRef";
    static constexpr char productDeploymentUnitRef[] = "productDeploymentUnitRef";
    static constexpr char dialogDeclaration[] = "dialogDeclaration";
    static constexpr char readProperties[] = "readProperties";
    static constexpr char writeProperties[] = "writeProperties";
    static constexpr char validation[] = "validation";
    static constexpr char validator[] = "validator";
    static constexpr char layout[] = "layout";
    static constexpr char layoutFunction[] = "layoutFunction";
    static constexpr char identifier[] = "identifier";

    // Elements of the DU seed.
    static constexpr char deploymentUnit[] = "deploymentUnit";
    static constexpr char properties[] = "properties";
    static constexpr char diskCostInfo[] = "diskCostInfo";
    static constexpr char actionSequence[] = "actionSequence";
    static constexpr char actionSequenceDeclaration[] = "actionSequenceDeclaration";

    // Attributes.
    static constexpr char id[] = "id";
    static constexpr char ref[] = "ref";
    static constexpr char value[] = "value";
    static constexpr char name[] = "name";
    static constexpr char type[] = "type";
    static constexpr char hidden[] = "hidden";
    static constexpr char isMutable[] = "isMutable";
    static constexpr char local[] = "local";
    static constexpr char description[] = "description";
    static constexpr char defaultValue[] = "defaultValue";
    static constexpr char revision[] = "revision";
    static constexpr char schemaVersion[] = "schemaVersion";
    static constexpr char variant[] = "variant";
    static constexpr char sizeInCache[] = "sizeInCache";
    static constexpr char casesensitive[] = "casesensitive";
    static constexpr char trim[] = "trim";
    static constexpr char isset[] = "isset";
    static constexpr char istrue[] = "istrue";
    static constexpr char isfalse[] = "isfalse";
    static constexpr char entryPoint[] = "entryPoint";
    static constexpr char actionText[] = "actionText";
    static constexpr char install[] = "install";
    static constexpr char uninstall[] = "uninstall";
    static constexpr char defaultAttribute[] = "default";
    static constexpr char reason[] = "reason";
    static constexpr char installType[] = "installType";
    static constexpr char defaultObjectModel[] = "defaultObjectModel";
    static constexpr char display[] = "display";
    static constexpr char defaultState[] = "defaultState";
    static constexpr char allProperties[] = "allProperties";
    static constexpr char optional[] = "optional";
    static constexpr char argument[] = "argument";
    static constexpr char errormsg[] = "errormsg";
    static constexpr char severity[] = "severity";
    static constexpr char library[] = "library";
    static constexpr char function[] = "function";

    /// The root element of a stand-alone page file; compared as a literal, not as a table
    /// entry of the seed grammar, since no seed holds it.
    static constexpr char standaloneDialog[] = "dialog";
};
