// Graxen.h — the validators of the validator library `Graxen`, the checks that wizard pages run
// on what the user typed or chose. The engine finds each by its export name in "Graxen.dll" of
// "$ui.binary.dir" and calls it with the page's validator context.
//
// Contract of every validator: it reads its arguments by name through the context (a missing
// one reads as the empty text), answers code 0 (accepted) or 1 (rejected), leaves the severity
// empty (the engine fills it from the declaration) and sets a message only where its rule names
// one. No exception leaves a validator: an unexpected failure is logged and rejects the input.
// No password or key reaches the installer log.
#pragma once

#include <product/graxen/GraxenExport.h>
#include <zavrel/core/validation/ValidatorResult.h>

#include <memory>

#define GRAXEN_VALIDATOR extern "C" GRAXEN_API ValidatorResult

// Value rules: lists, ranges, lengths, patterns.
GRAXEN_VALIDATOR ValidateAcceptedValues(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateMatchString(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateUnacceptedValues(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateNumbersRange(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateLengthChecking(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateRegularExpression(std::shared_ptr<IValidatorContext> context);

// A TCP port that the port tool finds free and that lies outside the reserved band.
GRAXEN_VALIDATOR ValidateDazzik(std::shared_ptr<IValidatorContext> context);

// Language-pack selections.
GRAXEN_VALIDATOR ValidateSelectedLangPacksHasEN(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateSelectedLangPacksHasSystemLocale(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks(std::shared_ptr<IValidatorContext> context);

// Passwords, symbols and keys.
GRAXEN_VALIDATOR ValidateCMSPassword(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateSQLExpressPassword(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateCheckInvalidSymbol(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateCryptoKey(std::shared_ptr<IValidatorContext> context);

// Free space of the install folder's drive; a command line whose exit code decides.
GRAXEN_VALIDATOR ValidateTenvarkDiskSpace(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateRunCmdLine(std::shared_ptr<IValidatorContext> context);

// The install root folder: form, characters, length, drive, and no install already there.
GRAXEN_VALIDATOR ValidateInstallDir(std::shared_ptr<IValidatorContext> context);

// A DNS-style host name or a dotted IPv4 address, by syntax.
GRAXEN_VALIDATOR ValidateHostName(std::shared_ptr<IValidatorContext> context);

// The server agent's name: its syntax, and not one the central management server already holds.
GRAXEN_VALIDATOR ValidateNorsaName(std::shared_ptr<IValidatorContext> context);
GRAXEN_VALIDATOR ValidateNorsaInCMS(std::shared_ptr<IValidatorContext> context);
// The SharePoint web sites picked for the portal: no shared IIS site, a root site collection each.
GRAXEN_VALIDATOR ValidateSelectedSharePointSites(std::shared_ptr<IValidatorContext> context);
