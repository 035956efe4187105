// ModelDataStandIns.h — kept only so that code written against the earlier stand-ins still
// builds: the DU seed's data records now live with the seed readers. Include the headers
// below directly; this one will go.
#pragma once

#include <zavrel/core/seed/IAFData.h>
#include <zavrel/core/seed/IPropertyDeclarationRef.h>
#include <zavrel/core/seed/IRequiredDUData.h>
