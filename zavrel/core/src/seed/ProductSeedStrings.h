// ProductSeedStrings.h — the element and attribute names that only product seeds use:
// product.seed.xml and its companion productsequences.xml.
//
// Compared byte for byte with case, like SeedParserStrings, and likewise constants of the
// program text. Names that both seed kinds share ("property", "id", "severity", ...) live
// in SeedParserStrings only.
#pragma once

struct ProductSeedStrings {
    // Root elements.
    static constexpr char productSeed[] = "productSeed";
    static constexpr char productSequences[] = "productSequences";

    // Elements.
    static constexpr char product[] = "product";
    static constexpr char propertyDeclarationRef[] = "propertyDeclarationRef";
    static constexpr char productSequence[] = "productSequence";
    static constexpr char branch[] = "branch";
    static constexpr char dialogRef[] = "dialogRef";
    static constexpr char dialogRef2[] = "dialogRef2";
    static constexpr char dialogDeclaration2[] = "dialogDeclaration2";
    static constexpr char validatorDeclaration[] = "validatorDeclaration";
    static constexpr char validatorRef[] = "validatorRef";

    // Attributes.
    static constexpr char validate[] = "validate";
    static constexpr char waitmsg[] = "waitmsg";
    static constexpr char productShortName[] = "productShortName";
    static constexpr char productType[] = "productType";
    static constexpr char installiverseId[] = "installiverseId";
    static constexpr char minimumZavrelVersion[] = "minimumZavrelVersion";
    static constexpr char true64[] = "true64";
};
