// CompanyRegistry.h — the key classes of the suite's machine-wide settings below the company
// key HKEY_LOCAL_MACHINE\Software\Quenex Vormil\Suite Yarvel 4.0, one class per area, and the
// ODBC key beside it. Callers construct one on the stack and read or write through Registry.
//
// ServerRegistry: an instance key of a server type (area\Instances\instance) takes over what
// it lacks from the server type's own key when it is read or enumerated.
#pragma once

#include <corvak/SIArray.h>
#include <registrykeys/Registry.h>

#if defined(CORVAK_WIDE_UNITS)
#define CORVAK_REGTEXT(text) u"" text
#else
#define CORVAK_REGTEXT(text) text
#endif

namespace CORVAK_NAMESPACE {

// The root of every company key: HKEY_LOCAL_MACHINE.
CORVAK_API extern HKEY const companyRegistryHandle;

class CORVAK_API CompanyRegistry : public Registry {
public:
    // The company key itself; the bool has no effect.
    explicit CompanyRegistry(bool = true);
    // Any key under any root, as Registry.
    CompanyRegistry(const SLibStringCI& key, const SLibStringCI& base, HKEY const& root, bool = true);
    CompanyRegistry(const CompanyRegistry&) = default;
    CompanyRegistry& operator=(const CompanyRegistry&) = default;
    ~CompanyRegistry() override;

    // "Software\Quenex Vormil\Suite Yarvel 4.0".
    static SLibString CompanyKeyPath();

protected:
    // The company key \ area.
    CompanyRegistry(const SLibString& area, bool);
    void appendKey(const SLibString& subkey);
};

class CORVAK_API ServerRegistry : public CompanyRegistry {
public:
    ServerRegistry(const ServerRegistry&) = default;
    ServerRegistry& operator=(const ServerRegistry&) = default;
    ~ServerRegistry() override;

    SLibString GetInstanceKey() const { return m_instance; }
    // This key's value; when empty, the server type's value, stored into this key (texts and
    // numbers; an expandable text is returned expanded and not stored).
    SLibString ReadValue(const SLibString& name);
    SLibString ReadValue(const SLibString& name, const SLibString& defaultValue);
    SLibString ReadValue(const SLibString& name, unsigned long defaultValue);
    // The instances of the server type (subkeys of area\Instances).
    KeyIterator EnumInstances();
    // This key's values and subkeys after copying in what the server type's key has and this
    // key lacks.
    ValueIterator EnumValues();
    KeyIterator EnumSubKeys();

    // The path of the server type's key below HKEY_LOCAL_MACHINE.
    SLibString ServerTypeKeyPath() const;

protected:
    ServerRegistry(const SLibString& area, const SLibString& instance);
    void appendKey(const SLibString& subkey);

private:
    Registry serverTypeKey() const;

    SLibString m_area;
    SLibString m_subPath;
    SLibString m_instance;
};

class CORVAK_API APSRegistry : public ServerRegistry {
public:
    explicit APSRegistry(const SLibString& instance = SLibString(), const SLibString& subkey = SLibString());
    APSRegistry(const APSRegistry&) = default;
    APSRegistry& operator=(const APSRegistry&) = default;
    ~APSRegistry() override;

    static constexpr const SLibUnit* APSRegistryKey = CORVAK_REGTEXT("CMS");
    static constexpr const SLibUnit* REGKEY_WCSHELP = CORVAK_REGTEXT("Help");
    static constexpr const SLibUnit* REGVALUE_HELPFORMAT = CORVAK_REGTEXT("Format");
    static constexpr const SLibUnit* REG_ALERT_EMAIL_MAXIMUMCCADDRSPERJOB = CORVAK_REGTEXT("AlertEmailMaximumCCAddrsPerJob");
    static constexpr const SLibUnit* REG_ALERT_EMAIL_MAXIMUMTOADDRSPERJOB = CORVAK_REGTEXT("AlertEmailMaximumToAddrsPerJob");
    static constexpr const SLibUnit* REG_APS_NAME = CORVAK_REGTEXT("CMSName");
    static constexpr const SLibUnit* REG_AUDITBATCHSIZE = CORVAK_REGTEXT("AuditBatchSize");
    static constexpr const SLibUnit* REG_AUDITDATABASECONNECT = CORVAK_REGTEXT("AuditingDatabaseConnectString");
    static constexpr const SLibUnit* REG_AUDITDATABASEDRIVER = CORVAK_REGTEXT("AuditingDatabaseDriver");
    static constexpr const SLibUnit* REG_AUDITEETIMESYNCINTERVAL = CORVAK_REGTEXT("AuditeeTimeSyncInterval");
    static constexpr const SLibUnit* REG_AUDITINTERVAL = CORVAK_REGTEXT("AuditInterval");
    static constexpr const SLibUnit* REG_AUTH_ERR_PAGE = CORVAK_REGTEXT("UnauthorizedPage");
    static constexpr const SLibUnit* REG_AUTH_REALM = CORVAK_REGTEXT("AuthenticationRealm");
    static constexpr const SLibUnit* REG_BYPASSSECSERVICETIMEOUT = CORVAK_REGTEXT("BypassSecServiceTimeout");
    static constexpr const SLibUnit* REG_CHECKINSTANCELIMITSATMOSTEVERYNSECONDS = CORVAK_REGTEXT("CheckInstanceLimitsAtMostEveryNSeconds");
    static constexpr const SLibUnit* REG_DATABASECONNECT = CORVAK_REGTEXT("DatabaseConnectString");
    static constexpr const SLibUnit* REG_DATABASEDRIVER = CORVAK_REGTEXT("DatabaseDriver");
    static constexpr const SLibUnit* REG_IDLESESSIONTIMEOUT = CORVAK_REGTEXT("IdleSessionTimeout");
    static constexpr const SLibUnit* REG_INFOSTOREDEFAULTTOPNVALUE = CORVAK_REGTEXT("InfoStoreDefaultTopNValue");
    static constexpr const SLibUnit* REG_INFOSTOREQUERYSIZEPERBATCHINKBYTES = CORVAK_REGTEXT("InfoStoreQuerySizePerBatchInKBytes");
    static constexpr const SLibUnit* REG_INSTALL_PATH = CORVAK_REGTEXT("InstallPath");
    static constexpr const SLibUnit* REG_INSTANCELIMITS_BATCHCLEANUPTIME = CORVAK_REGTEXT("InstanceLimitsBatchCleanUpTime");
    static constexpr const SLibUnit* REG_KEY_APSSOCKSSERVERS = CORVAK_REGTEXT("CMSSocksServers");
    static constexpr const SLibUnit* REG_KEY_MIME = CORVAK_REGTEXT("MIME");
    static constexpr const SLibUnit* REG_LAST_APS_NAME = CORVAK_REGTEXT("LastCMSName");
    static constexpr const SLibUnit* REG_LINK_TO_3RDPARTY_GROUP = CORVAK_REGTEXT("LinkTo3rdPartyGroup");
    static constexpr const SLibUnit* REG_MAXIMUMCLUSTERMEMBERTIMEDISCREPENCYINMINUTES = CORVAK_REGTEXT("MaximumClusterMemberTimeDiscrepencyInMinutes");
    static constexpr const SLibUnit* REG_MAXPROCESSINGPACKAGES = CORVAK_REGTEXT("MaximumProcessingObjectPackages");
    static constexpr const SLibUnit* REG_METRICSLOGGINGBATCHSIZE = CORVAK_REGTEXT("MetricsLoggingBatchSize");
    static constexpr const SLibUnit* REG_METRICSLOGGINGINTERVAL = CORVAK_REGTEXT("MetricsLoggingInterval");
    static constexpr const SLibUnit* REG_MaximumObjectsToKeepInMemory = CORVAK_REGTEXT("MaximumObjectsToKeepInMemory");
    static constexpr const SLibUnit* REG_MaximumTimeToAccumulateClusterChangesInMinutes = CORVAK_REGTEXT("MaximumTimeToAccumulateClusterChangesInMinutes");
    static constexpr const SLibUnit* REG_NUMBEROFDATABASEQUEUETHREADS = CORVAK_REGTEXT("NumberOfDatabaseQueueThreads");
    static constexpr const SLibUnit* REG_QUERYLENGTHLIMIT = CORVAK_REGTEXT("QuerySizeLimit");
    static constexpr const SLibUnit* REG_REQUESTTRIGGEREDCLEANUPTHRESHOLD = CORVAK_REGTEXT("RequestTriggeredInstanceLimitsThreshold");
    static constexpr const SLibUnit* REG_RefreshPlugsAtMostEveryNSeconds = CORVAK_REGTEXT("RefreshPlugsAtMostEveryNSeconds");
    static constexpr const SLibUnit* REG_SINGLESIGNON_STATUS = CORVAK_REGTEXT("SingleSignon");
    static constexpr const SLibUnit* REG_ServerState_TimeoutForPing = CORVAK_REGTEXT("ServerState_TimeoutForPing");
    static constexpr const SLibUnit* REG_SizeOfTheLargestObjectAllowedInTheCacheInBytes = CORVAK_REGTEXT("SizeOfTheLargestObjectAllowedInTheCacheInBytes");
    static constexpr const SLibUnit* REG_THREADPOOL_SIZE = CORVAK_REGTEXT("ThreadPoolSize");
    static constexpr const SLibUnit* REG_THREADTIMEOUTMINUTES = CORVAK_REGTEXT("ThreadTimeoutAfterNMinutes");
    static constexpr const SLibUnit* REG_TIMEOUT_VALUE = CORVAK_REGTEXT("ConnectionTimeout");
    static constexpr const SLibUnit* REG_TOMBSTONES_BATCHCLEANUPTIME = CORVAK_REGTEXT("TombstonesBatchCleanUpTime");
    static constexpr const SLibUnit* REG_UPLOAD_PATH = CORVAK_REGTEXT("UploadPath");
    static constexpr const SLibUnit* REG_USEBLOCKINGCLUSTERNOTIFICATIONS = CORVAK_REGTEXT("UseBlockingClusterNotifications");
    static constexpr const SLibUnit* REG_WORKAROUNDORACLEBLOBACCESSLIMITATION = CORVAK_REGTEXT("WorkAroundOracleBlobAccessLimitation");
    static constexpr const SLibUnit* VALUE_FALSE = CORVAK_REGTEXT("false");
    static constexpr const SLibUnit* VALUE_NO = CORVAK_REGTEXT("no");
    static constexpr const SLibUnit* VALUE_ONE = CORVAK_REGTEXT("1");
    static constexpr const SLibUnit* VALUE_TRUE = CORVAK_REGTEXT("true");
    static constexpr const SLibUnit* VALUE_YES = CORVAK_REGTEXT("yes");
    static constexpr const SLibUnit* VALUE_ZERO = CORVAK_REGTEXT("0");
};

class CORVAK_API EnterpriseRegistry : public CompanyRegistry {
public:
    explicit EnterpriseRegistry(bool = true, const SLibString& subkey = SLibString());
    ~EnterpriseRegistry() override;
};

class CORVAK_API OptionsRegistry : public EnterpriseRegistry {
public:
    explicit OptionsRegistry(SLibString subkey = SLibString());
    ~OptionsRegistry() override;
};

class CORVAK_API LoggingRegistry : public CompanyRegistry {
public:
    explicit LoggingRegistry(const SLibString& subkey = SLibString());
    ~LoggingRegistry() override;
};

class CORVAK_API ConfigMgrRegistry : public CompanyRegistry {
public:
    struct ServerType {
        SLibString keyName;
        SLibString serviceName;
        SLibString path;
        SLibString dependency;
        SLibString commandLine;
        SLibString isDependsOnEbus;
    };

    explicit ConfigMgrRegistry(const SLibString& subkey = SLibString());
    ConfigMgrRegistry(const ConfigMgrRegistry&) = default;
    ConfigMgrRegistry& operator=(const ConfigMgrRegistry&) = default;
    ~ConfigMgrRegistry() override;

    // One record per subkey of Config Manager, each with its five values. False (types as they
    // were) when the key is missing or empty; false at the first empty text, the records read
    // before kept.
    bool Get(SIArray<ServerType>& types);
};

class CORVAK_API ODBCRegistry : public Registry {
public:
    ODBCRegistry();
    ODBCRegistry(const ODBCRegistry&) = default;
    ODBCRegistry& operator=(const ODBCRegistry&) = default;
    ~ODBCRegistry() override;

    using Registry::ReadValue;

protected:
    explicit ODBCRegistry(const SLibString& area);
    void appendKey(const SLibString& subkey);

private:
    SLibString m_odbcPath;
};

} // namespace CORVAK_NAMESPACE
