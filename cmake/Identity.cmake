# Who makes the plug-in and how hosts identify it: written down once, here.

set (VASHORN_COMPANY_NAME "Vash Audio")
set (VASHORN_COMPANY_WEBSITE "https://vashaudio.example")
set (VASHORN_COMPANY_EMAIL "support@vashaudio.example")
set (VASHORN_BUNDLE_ID "com.vashaudio.vashorn")     # reverse domain: maker, then product
set (VASHORN_MANUFACTURER_CODE "Vash")               # four characters, at least one upper case
set (VASHORN_PLUGIN_CODE "Vorn")
set (VASHORN_LV2_URI "https://vashaudio.example/plugins/vashorn")

# The page the editor's logo opens: the catalogue of all our plug-ins.
set (VASHORN_CATALOGUE_URL "https://vashaudio.example/plugins")

# The end-user licence the product is sold under: a commercial product has no standard licence
# URI, so the plug-in metadata that names a licence (the LV2 bundle's doap:license) points here.
set (VASHORN_LICENCE_URL "https://vashaudio.example/licence")

if (APPLE)
    set (VASHORN_FORMATS AU VST3)
elseif (WIN32)
    set (VASHORN_FORMATS VST3 Standalone)          # LV2's post-build helper runs on Linux only
else ()
    set (VASHORN_FORMATS VST3 LV2 Standalone)
endif ()
