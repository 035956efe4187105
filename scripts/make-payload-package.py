#!/usr/bin/env python3
# make-payload-package.py — generates an install package of DU bundles over a synthetic payload,
# for the install benchmark (scripts/bench-install.sh) and the engine's end-to-end tests.
#
# Writes below --out (deterministic for given options; a folder that already holds the same
# generation is kept as it is):
#   payload/<du>/file<NN>.dat  the payload: one folder per payload DU, each file half random bytes
#                              (seeded), half a repeated text line
#   package/                   the install package without the engine: setup.ini, the product
#                              DU (product seed, three product sequences that install silently,
#                              one feature holding every payload DU), the core DUs
#                              setup.core.prime and setup.core (whose seed declares the framework
#                              actions of "Sketto.dll"), the DU that records the install root for
#                              uninstall, and per payload DU a seed and its Windows Installer
#                              package content.msi (built with wixl; its cabinet holds the DU's
#                              files, installed into <InstallDir>payload\<du>\)
#   manifest.txt               the parameters, then one line per payload DU: "<du id> <product code>"
#
# The engine folder (zavrel\, setup) and "Sketto.dll" come from a build and are linked in by
# scripts/lay-out-payload-package.sh, so one generated package serves every build.
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import uuid
from pathlib import Path
from xml.sax.saxutils import quoteattr

PRODUCT_ID = "quenex.payload-4.0-core-nu"
PRODUCT_REVISION = "4.0.1.0"
INSTALLIVERSE = "quenex.payload-4.0"
DEFAULT_INSTALL_DIR = "C:\\Program Files\\Quenex Vormil\\Payload\\"
INSTALLER_KEY = "HKCU\\SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\" + INSTALLIVERSE
ROOT_DU = "payload.root-4.0-core-nu"
GUID_NAMESPACE = uuid.UUID("6f1d1c52-4c1a-4d43-9a52-2f1f0c6a7b10")
# Bump when the layout of what is generated changes, so a kept generation is made anew.
LAYOUT_VERSION = "3"


def parse_size(text):
    units = {"": 1, "K": 1024, "M": 1024 * 1024, "G": 1024 * 1024 * 1024}
    text = text.strip().upper()
    unit = text[-1] if text and text[-1] in "KMG" else ""
    number = text[: len(text) - len(unit)]
    if not number.isdigit() or int(number) < 1:
        raise argparse.ArgumentTypeError("a size is a positive number with an optional K, M or G: " + text)
    return int(number) * units[unit]


def du_name(index):
    return "du%04d" % index


def du_id(index):
    return "payload.%s-4.0-core-nu" % du_name(index)


def guid(text):
    return "{" + str(uuid.uuid5(GUID_NAMESPACE, text)).upper() + "}"


def file_bytes(seed, du, file_index, size):
    """The first half random (seeded by the seed, the DU and the file), the rest one text line
    repeated, so compression neither wins nor loses everything."""
    random_part = size // 2
    rng = random.Random("%d:%s:%d" % (seed, du, file_index))
    line = ("payload %s file %02d: a repeated line of plain text that compresses well.\n" % (du, file_index)).encode()
    text_part = size - random_part
    text = (line * (text_part // len(line) + 1))[:text_part]
    return rng.randbytes(random_part) + text


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def payload_du_seed(index):
    du = du_name(index)
    code = guid(du_id(index))
    # The package's install folder property wins over its standard folder: the DU's files land
    # in <InstallDir>payload\<du>\ (InstallDir ends with a backslash once the root is fixed).
    props = 'INSTALLDIR="[InstallDir]payload\\%s\\"' % du
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Payload DU {du}: its Windows Installer package content.msi, installed and removed by the
     framework's DU bundle actions. -->
<duseed>
  <deploymentUnit id="{du_id(index)}" revision="4.0.1.0" schemaVersion="4" sizeInCache="0"/>
  <install>
    <actionSequence ref="InstallFiles">
      <action id="InstallDUBundle">
        <arg name="Props" value={quoteattr(props)}/>
        <arg name="PerUser" value="false"/>
        <arg name="Guid" value="{code}"/>
      </action>
    </actionSequence>
  </install>
  <uninstall>
    <actionSequence ref="RemoveFiles">
      <action id="UnInstallDUBundle">
        <arg name="Guid" value="{code}"/>
      </action>
    </actionSequence>
  </uninstall>
</duseed>
"""


def payload_du_wxs(index, files):
    du = du_name(index)
    components = "\n".join(
        f'<Component Id="c{i}" Guid="*"><File Id="f{i}" Name="{name}" Source="{name}" KeyPath="yes"/></Component>'
        for i, name in enumerate(files))
    refs = "".join(f'<ComponentRef Id="c{i}"/>' for i in range(len(files)))
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
<Product Id="{guid(du_id(index))}" Name="Payload {du}" Language="1033" Version="4.0.1"
         Manufacturer="Quenex Vormil" UpgradeCode="{guid('upgrade:' + du_id(index))}">
<Package InstallerVersion="200" Compressed="yes"/>
<Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
<Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="INSTALLDIR" Name="{du}">
{components}
</Directory></Directory></Directory>
<Feature Id="Main" Level="1">{refs}</Feature>
</Product>
</Wix>
"""


def product_seed(dus):
    refs = "\n".join(f'          <deploymentUnitRef ref="{du_id(i)[:-3]}"/>' for i in range(1, dus + 1))
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- The payload product: one feature whose instance holds every payload DU and the DU that
     records the install root. Its three product sequences live in productsequences.xml. -->
<productSeed>
  <product id="{PRODUCT_ID}" type="core" revision="{PRODUCT_REVISION}" defaultObjectModel="nu"
           productShortName="payload" productType="server" installiverseId="{INSTALLIVERSE}"
           schemaVersion="4" minimumZavrelVersion="4.0.0.0" variant="0" true64="yes" sizeInCache="0">
    <feature id="payload" name="Payload" description="Every payload DU" display="expand" defaultState="install">
      <instance id="Payload" installType="product">
        <deploymentUnitRef ref="{ROOT_DU[:-3]}"/>
{refs}
      </instance>
    </feature>
  </product>
  <properties>
    <propertyDeclaration id="PayloadFirstSequence"/>
    <propertyDeclaration id="PayloadSecondSequence"/>
    <propertyDeclaration id="PayloadThirdSequence"/>
  </properties>
  <productSequence/>
  <productSequence/>
  <productSequence/>
</productSeed>
"""


PRODUCT_SEQUENCES = """<?xml version="1.0" encoding="utf-8"?>
<!-- Three product sequences without pages: a silent run installs the default feature. -->
<productSequences>
  <productSequence>
    <property id="PayloadFirstSequence" value="done"/>
  </productSequence>
  <productSequence>
    <property id="PayloadSecondSequence" value="done"/>
  </productSequence>
  <productSequence>
    <property id="PayloadThirdSequence" value="done"/>
  </productSequence>
</productSequences>
"""

PRIME_SEED = f"""<?xml version="1.0" encoding="utf-8"?>
<!-- The installer's core DU: the properties the engine itself reads, and the skeleton of every
     transaction's sequences. -->
<duseed>
  <deploymentUnit id="setup.core.prime-4.0-core-nu" revision="4.0.1.0" schemaVersion="4" sizeInCache="0"/>
  <properties>
    <propertyDeclaration id="InstallDir" defaultValue={quoteattr(DEFAULT_INSTALL_DIR)}/>
    <propertyDeclaration id="SetupUILanguage" defaultValue="en"/>
    <propertyDeclaration id="InstallNeedsReboot" defaultValue="false"/>
    <!-- Every uninstall names its package's product code, so the cached packages can go. -->
    <propertyDeclaration id="DUCachingPolicy" defaultValue="removedubundles=all"/>
  </properties>
  <install>
    <actionSequenceDeclaration id="InstallInitialize"/>
    <actionSequenceDeclaration id="InstallFinalize"/>
  </install>
  <uninstall>
    <actionSequenceDeclaration id="UninstallInitialize"/>
    <actionSequenceDeclaration id="UninstallFinalize"/>
  </uninstall>
</duseed>
"""

SETUP_CORE_SEED = """<?xml version="1.0" encoding="utf-8"?>
<!-- The framework actions of "Sketto.dll" (in this DU's actions folder) that the payload DUs use. -->
<duseed>
  <deploymentUnit id="setup.core-4.0-core-nu" revision="4.0.1.0" schemaVersion="4" sizeInCache="0">
    <requiredDeploymentUnit ref="setup.core.prime-4.0-core"/>
  </deploymentUnit>
  <actionDeclaration id="InstallDUBundle">
    <source name="Sketto.dll" type="sharedlib">
      <execute entryPoint="InstallDUBundle"/>
      <rollback entryPoint="UnInstallDUBundle"/>
    </source>
    <defaultActionSequence install="InstallFiles" uninstall="RemoveFiles"/>
    <param name="Props" default=""/>
    <param name="DUBundle" default=""/>
    <param name="PerUser" default="false"/>
    <param name="Guid" default=""/>
  </actionDeclaration>
  <actionDeclaration id="UnInstallDUBundle">
    <source name="Sketto.dll" type="sharedlib">
      <execute entryPoint="UnInstallDUBundle"/>
    </source>
    <defaultActionSequence uninstall="RemoveFiles"/>
    <param name="DUBundle" default=""/>
    <param name="Guid" default=""/>
  </actionDeclaration>
  <actionDeclaration id="CreateUserConfigRegistryKey">
    <source name="Sketto.dll" type="sharedlib">
      <execute entryPoint="CreateUserConfigRegistryKey"/>
      <rollback entryPoint="RemoveUserConfigRegistryKey"/>
    </source>
    <param name="RegistryPath"/>
    <param name="RegistryValueName"/>
    <param name="RegistryValueData"/>
    <param name="RegistryType"/>
    <param name="PerUser"/>
  </actionDeclaration>
  <actionDeclaration id="RemoveUserConfigRegistryKey">
    <source name="Sketto.dll" type="sharedlib">
      <execute entryPoint="RemoveUserConfigRegistryKey"/>
    </source>
    <param name="RegistryPath"/>
    <param name="RegistryValueName"/>
    <param name="PerUser"/>
  </actionDeclaration>
  <install>
    <actionSequenceDeclaration id="InstallFiles" after="InstallInitialize"/>
    <actionSequenceDeclaration id="ConfigureProducts" after="InstallFiles"/>
  </install>
  <uninstall>
    <actionSequenceDeclaration id="RemoveFiles" before="UninstallFinalize"/>
  </uninstall>
</duseed>
"""

ROOT_DU_SEED = f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Records the install root as the suite's installer "Path" value, which an uninstall needs. -->
<duseed>
  <deploymentUnit id="{ROOT_DU}" revision="4.0.1.0" schemaVersion="4" sizeInCache="0"/>
  <install>
    <actionSequence ref="ConfigureProducts">
      <action id="CreateUserConfigRegistryKey">
        <arg name="RegistryPath" value={quoteattr(INSTALLER_KEY)}/>
        <arg name="RegistryValueName" value="Path"/>
        <arg name="RegistryValueData" value="[InstallDir]"/>
        <arg name="RegistryType" value="string"/>
        <arg name="PerUser" value="true"/>
      </action>
    </actionSequence>
  </install>
  <uninstall>
    <actionSequence ref="RemoveFiles">
      <action id="RemoveUserConfigRegistryKey">
        <arg name="RegistryPath" value={quoteattr(INSTALLER_KEY)}/>
        <arg name="RegistryValueName" value="Path"/>
        <arg name="PerUser" value="true"/>
      </action>
    </actionSequence>
  </uninstall>
</duseed>
"""


PRODUCT_UITEXT = """<?xml version="1.0" encoding="utf-8"?>
<!-- The payload product's UI texts (English). -->
<uitext>
  <language langcode="en"/>
  <context>
    <string id="product.fullproductname" value="Quenex Payload"/>
  </context>
</uitext>
"""

FRAMEWORK_UITEXT = """<?xml version="1.0" encoding="utf-8"?>
<!-- The page framework's UI texts (English): the pages' caption and the steps of the install phase. -->
<uitext>
  <language langcode="en"/>
  <context>
    <string id="DialogCaption" value="Quenex Payload  Setup"/>
    <string id="framework.StartInstallDriver" value="Installing the product"/>
    <string id="framework.GetInstallStates" value="Working out what to install"/>
    <string id="framework.InstallSetup" value="Preparing the installation"/>
    <string id="framework.UpdateZavrel" value="Updating the installer"/>
    <string id="framework.DoneUpdatingEngine" value="The installer is up to date"/>
  </context>
</uitext>
"""


def build_du(index, args, out):
    """Writes one payload DU's files, its seed and its package."""
    du = du_name(index)
    folder = out / "payload" / du
    folder.mkdir(parents=True, exist_ok=True)
    names = ["file%02d.dat" % f for f in range(args.files_per_du)]
    for f, name in enumerate(names):
        (folder / name).write_bytes(file_bytes(args.seed, du, f, args.file_size))
    du_folder = out / "package" / "dunit" / du_id(index)
    write(du_folder / "seed.xml", payload_du_seed(index))
    sources = out / "wixl" / du
    sources.mkdir(parents=True, exist_ok=True)
    write(sources / "package.wxs", payload_du_wxs(index, names))
    for name in names:
        link = sources / name
        if not link.exists():
            os.symlink(folder / name, link)
    result = subprocess.run(["wixl", "-o", str(du_folder / "content.msi"), "package.wxs"], cwd=sources,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("wixl failed for %s: %s" % (du, result.stderr.strip()))
    shutil.rmtree(sources)
    return du_id(index), guid(du_id(index))


def main():
    parser = argparse.ArgumentParser(description="Generates an install package of DU bundles over a synthetic payload.")
    parser.add_argument("--out", required=True, type=Path, help="the folder to generate into")
    parser.add_argument("--dus", type=int, default=1000, help="payload DUs (default 1000)")
    parser.add_argument("--files-per-du", type=int, default=10, help="files per DU (default 10)")
    parser.add_argument("--file-size", type=parse_size, default=4096, help="bytes per file, K/M/G allowed (default 4K)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random halves (default 1)")
    parser.add_argument("--jobs", type=int, default=4, help="DUs built at once (default 4)")
    args = parser.parse_args()
    if args.dus < 1 or args.dus > 9999 or args.files_per_du < 1 or args.files_per_du > 99 or args.jobs < 1:
        parser.error("DUs run from 1 to 9999, files per DU from 1 to 99, jobs from 1")

    out = args.out.resolve()
    parameters = "layout %s dus %d files %d size %d seed %d\n" % (
        LAYOUT_VERSION, args.dus, args.files_per_du, args.file_size, args.seed)
    manifest = out / "manifest.txt"
    if manifest.is_file() and manifest.read_text().startswith(parameters):
        print("payload package up to date: %s" % out)
        return 0
    # A generation that did not finish (or one with other parameters) is made anew; a folder
    # that holds anything else is never removed.
    stamp = out / ".payload-package"
    if out.exists():
        earlier = stamp.exists() or (manifest.is_file() and manifest.read_text().startswith("layout "))
        if any(out.iterdir()) and not earlier:
            parser.error("%s holds files of its own; give an empty or new folder" % out)
        shutil.rmtree(out)
    out.mkdir(parents=True)
    stamp.write_text("generated by scripts/make-payload-package.py\n")

    package = out / "package"
    write(package / "setup.ini", "# The product this media installs.\nPRODUCT=%s\n" % PRODUCT_ID)
    product = package / "dunit" / PRODUCT_ID
    write(product / "product.seed.xml", product_seed(args.dus))
    write(product / "productsequences.xml", PRODUCT_SEQUENCES)
    uitext = product / "setup.ui.framework" / "uitext"
    write(uitext / "payload" / "product.lang_en.uitext.xml", PRODUCT_UITEXT)
    write(uitext / "framework" / "setup.ui.framework.lang_en.uitext.xml", FRAMEWORK_UITEXT)
    write(package / "dunit" / "setup.core.prime-4.0-core-nu" / "seed.xml", PRIME_SEED)
    write(package / "dunit" / "setup.core-4.0-core-nu" / "seed.xml", SETUP_CORE_SEED)
    write(package / "dunit" / ROOT_DU / "seed.xml", ROOT_DU_SEED)

    lines = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for du, code in pool.map(lambda i: build_du(i, args, out), range(1, args.dus + 1)):
            lines.append("%s %s\n" % (du, code))
    shutil.rmtree(out / "wixl", ignore_errors=True)
    # Written last: its first line says the generation is complete.
    manifest.write_text(parameters + "".join(lines))
    print("payload package generated: %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
