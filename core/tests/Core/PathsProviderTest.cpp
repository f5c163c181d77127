/*
 * Checks which paths two IPathsProvider implementations return: asset files below a build-time
 * root, and cache directories whose root depends on environment variables. Tables pair a pointer
 * to an accessor with its APIPath key and expected location, so the default and the overriding
 * provider are held to the same list. The environment is shared by the whole process, so tests
 * that need a cache root set the variables before querying. Tests of the per-user fallback use
 * real directories below the working directory. The closing test pins the number and name of the
 * APIPath enumerators.
 */
#include "BuildInfo.h"
#include "Core/ScopedEnvironment.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/OverridePathsProvider.h"
#include "Core/domain/APIPath.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace paths_provider_test {

namespace fs = std::filesystem;

namespace {

using Accessor = fs::path (IPathsProvider::*)() const;

// The accessor and key of a row must denote the same path: the accessor asks a provider for it,
// the key overrides it. A mismatched pair would make the override test expect the replacement from
// the wrong accessor.
struct AssetCase {
    const char* name;
    Accessor accessor;
    APIPath key;
    // Empty for the assets root alone. Tests treat that row separately, because joining an empty
    // path adds a trailing separator, and "/a/" does not compare equal to "/a".
    fs::path relative;  // below the assets root, as the table of default locations gives it
};

// The table is built on the first call and the same object is returned by reference afterwards. A
// new asset path needs a row here to be covered by the default, empty-map and override tests.
const std::vector<AssetCase>& asset_cases() {
    static const std::vector<AssetCase> cases = {
        {"assets_root", &IPathsProvider::assets_root, APIPath::ASSETS_ROOT, ""},
        {"default_param_values", &IPathsProvider::default_param_values,
         APIPath::DEFAULT_PARAM_VALUES, "default/parameters.json"},
        {"default_obs_values", &IPathsProvider::default_obs_values, APIPath::DEFAULT_OBS_VALUES,
         "default/observables.json"},
        {"default_param_corr", &IPathsProvider::default_param_corr, APIPath::DEFAULT_PARAM_CORR,
         "default/parameters_corr.json"},
        {"default_obs_corr", &IPathsProvider::default_obs_corr, APIPath::DEFAULT_OBS_CORR,
         "default/observables_corr.json"},
        {"default_nuisances", &IPathsProvider::default_nuisances, APIPath::DEFAULT_NUISANCES,
         "default/nuisances.json"},
        {"user_sm_params", &IPathsProvider::user_sm_params, APIPath::USER_SM_PARAMS,
         "input_files/parameters/sm.yaml"},
        {"user_flavor_params", &IPathsProvider::user_flavor_params, APIPath::USER_FLAVOR_PARAMS,
         "input_files/parameters/flavor.yaml"},
        {"user_decay_params", &IPathsProvider::user_decay_params, APIPath::USER_DECAY_PARAMS,
         "input_files/parameters/decay.yaml"},
        {"user_obs_values", &IPathsProvider::user_obs_values, APIPath::USER_OBS_VALUES,
         "input_files/observables/observables.yaml"},
        {"user_param_corr", &IPathsProvider::user_param_corr, APIPath::USER_PARAM_CORR,
         "input_files/parameters/correlations.yaml"},
        {"user_obs_corr", &IPathsProvider::user_obs_corr, APIPath::USER_OBS_CORR,
         "input_files/observables/correlations.yaml"},
        {"user_nuisances", &IPathsProvider::user_nuisances, APIPath::USER_NUISANCES,
         "input_files/parameters/nuisances.yaml"},
        {"param_mapping_dir_path", &IPathsProvider::param_mapping_dir_path,
         APIPath::PARAM_MAPPING_DIR, "input_files/marty_mapping"},
        {"template_dir_path", &IPathsProvider::template_dir_path, APIPath::TEMPLATE_DIR,
         "template"},
    };
    return cases;
}

// Holds only the last path component, since the directory above it changes with the environment;
// each test joins the leaf to the root it has set up.
struct CacheCase {
    const char* name;
    Accessor accessor;
    APIPath key;
    const char* leaf;
};

const std::vector<CacheCase> kCacheCases = {
    {"spectrum_dir", &IPathsProvider::spectrum_dir, APIPath::SPECTRUM_DIR, "Spectrum"},
    {"marty_temp_dir", &IPathsProvider::marty_temp_dir, APIPath::MARTY_TEMP_DIR, "MartyTemp"},
};

// A fresh directory below the test's working directory.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::current_path() / name;
    // Clears what an earlier run or loop pass left under this name; a missing directory is no
    // error. Without it, an old fallback directory could be mistaken for one just created.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// States the expected fallback location independently of the provider. With effective user id 1000
// and a temporary directory /t it gives /t/pytolvarin-1000.
fs::path per_user_dir(const fs::path& temp) {
    return temp / ("pytolvarin-" + std::to_string(geteuid()));
}

// Points the temporary directory at a fresh one and unsets the three
// cache-root variables, so the per-user fallback is taken.
struct FallbackEnvironment {
    ScopedEnvironment env;
    fs::path temp;

    explicit FallbackEnvironment(const std::string& name) : temp(fresh_dir(name)) {
        env.set("TMPDIR", temp.c_str());
        // All three have to go: any one left with a non-empty value would be chosen ahead of the
        // fallback.
        env.set("TOLVARIN_CACHE_ROOT", nullptr);
        env.set("XDG_CACHE_HOME", nullptr);
        env.set("HOME", nullptr);
    }
};

}  // namespace

TEST(DefaultPathsProvider, AssetPathsLieBelowTheBuildTimeAssetsRoot) {
    const DefaultPathsProvider provider;
    const fs::path root = TOLVARIN_ASSETS_ROOT;
    // A relative root would make every asset path depend on the working directory, so the
    // remaining checks are pointless if this fails.
    ASSERT_TRUE(root.is_absolute());
    for (const AssetCase& c : asset_cases()) {
        SCOPED_TRACE(c.name);
        const fs::path got = (provider.*c.accessor)();
        if (c.relative.empty()) {
            EXPECT_EQ(got, root);
        } else {
            EXPECT_EQ(got, root / c.relative);
            // Path comparison works component by component and treats "a//b" as equal to "a/b", so
            // a doubled separator only shows up in the raw string.
            EXPECT_EQ(got.native().find("//"), std::string::npos) << got;
        }
    }
    EXPECT_EQ(provider.template_dir_path().filename(), "template");
}

// Expected roots follow the rule by hand: TOLVARIN_CACHE_ROOT unchanged, then
// XDG_CACHE_HOME/pytolvarin, then HOME/.cache/pytolvarin, an empty value
// counting as unset, and the per-user temporary directory last.
TEST(DefaultPathsProvider, CacheRootFollowsTheEnvironmentInOrder) {
    // A null pointer leaves the variable unset, while "" sets it to an empty value; the rows use
    // both because they must lead to the same choice.
    struct Row {
        const char* tolvarin;
        const char* xdg;
        const char* home;
        const char* expected;  // nullptr: the per-user temporary directory
    };
    // In the fourth row the empty first variable is passed over and /x wins over /h, giving
    // /x/pytolvarin. Relative values are used as they stand, and a trailing slash as in "/x/" must
    // not change the joined result.
    const std::vector<Row> rows = {
        {"/c/root", "/x", "/h", "/c/root"},
        {"/c/root/", nullptr, nullptr, "/c/root/"},
        {"rel/cache", nullptr, "/h", "rel/cache"},
        {"", "/x", "/h", "/x/pytolvarin"},
        {nullptr, "/x/", "", "/x/pytolvarin"},
        {nullptr, "", "/h", "/h/.cache/pytolvarin"},
        {"", "", "/h/", "/h/.cache/pytolvarin"},
        {nullptr, "rel/xdg", "/h", "rel/xdg/pytolvarin"},
        {"", "", "", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    const fs::path temp = fresh_dir("cache-root-table");
    for (const Row& row : rows) {
        // Null entries are replaced by a placeholder because appending a null pointer to a
        // std::string is undefined behaviour.
        SCOPED_TRACE(std::string("TOLVARIN_CACHE_ROOT=") + (row.tolvarin ? row.tolvarin : "<unset>") +
                     " XDG_CACHE_HOME=" + (row.xdg ? row.xdg : "<unset>") +
                     " HOME=" + (row.home ? row.home : "<unset>"));
        ScopedEnvironment env;
        env.set("TMPDIR", temp.c_str());
        env.set("TOLVARIN_CACHE_ROOT", row.tolvarin);
        env.set("XDG_CACHE_HOME", row.xdg);
        env.set("HOME", row.home);
        // The expected path is worked out per row, as the fallback depends on the effective user
        // and the working directory and cannot be a literal in the table.
        const fs::path expected = row.expected ? fs::path(row.expected) : per_user_dir(temp);

        EXPECT_EQ(DefaultPathsProvider::default_cache_root(), expected);
        const DefaultPathsProvider provider;
        EXPECT_EQ(provider.spectrum_dir(), expected / "Spectrum");
        EXPECT_EQ(provider.marty_temp_dir(), expected / "MartyTemp");
    }
}

TEST(DefaultPathsProvider, CacheRootIsReadAgainAtEveryQuery) {
    ScopedEnvironment env;
    env.set("TOLVARIN_CACHE_ROOT", nullptr);
    env.set("XDG_CACHE_HOME", nullptr);
    env.set("HOME", "/first");
    // One provider object serves all three queries, so a root remembered at construction or at the
    // first query would fail the later expectations.
    const DefaultPathsProvider provider;
    EXPECT_EQ(provider.spectrum_dir(), fs::path("/first/.cache/pytolvarin/Spectrum"));
    env.set("HOME", "/second");
    EXPECT_EQ(provider.spectrum_dir(), fs::path("/second/.cache/pytolvarin/Spectrum"));
    // HOME still holds /second here, so this also shows the higher-ranking variable taking over.
    // Its value gets no pytolvarin component, unlike the HOME result.
    env.set("TOLVARIN_CACHE_ROOT", "/third");
    EXPECT_EQ(provider.spectrum_dir(), fs::path("/third/Spectrum"));
}

TEST(DefaultPathsProvider, FallbackIsCreatedPrivateToTheUser) {
    FallbackEnvironment fallback("fallback-created");
    // With the mask at 0, no permission bits are stripped on creation, so a 0700 result has to
    // come from the provider. The mask belongs to the whole process and is put back before the
    // checks.
    const mode_t old_mask = ::umask(0);  // the private mode must not rely on the caller's umask
    const fs::path root = DefaultPathsProvider::default_cache_root();
    ::umask(old_mask);

    EXPECT_EQ(root, per_user_dir(fallback.temp));
    struct stat info {};
    // lstat reports on the entry itself and does not follow a link, so the directory check below
    // cannot be satisfied by a link to a directory. The fields mean nothing if the call fails,
    // hence the assertion.
    ASSERT_EQ(::lstat(root.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    // A second query accepts the directory it made.
    EXPECT_EQ(DefaultPathsProvider::default_cache_root(), root);
}

TEST(DefaultPathsProvider, FallbackIsRefusedWhenSomeoneCouldHaveTamperedWithIt) {
    struct Row {
        const char* name;
        // Runs after the temporary directory has been emptied and before the first query, so the
        // provider meets the planted entry as something already there. The second argument lets a
        // row put a link target beside it.
        std::function<void(const fs::path& dir, const fs::path& temp)> plant;
        const char* reason;
        bool needs_root;
    };
    const std::vector<Row> rows = {
        {"link to a private directory",
         [](const fs::path& dir, const fs::path& temp) {
             fs::create_directory(temp / "elsewhere");
             // Gives the target the mode and owner the fallback itself would have, leaving the
             // link as the only ground for refusal. A check that followed links would accept it.
             fs::permissions(temp / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(temp / "elsewhere", dir);
         },
         "it is a symbolic link", false},
        {"dangling link",
         [](const fs::path& dir, const fs::path& temp) {
             // Following this link finds nothing, so a check that did so would take the path for
             // free instead of recognising the link.
             fs::create_symlink(temp / "nowhere", dir);
         },
         "it is a symbolic link", false},
        {"regular file",
         [](const fs::path& dir, const fs::path&) { std::ofstream(dir) << "x"; },
         "it is not a directory", false},
        {"directory of another user",
         [](const fs::path& dir, const fs::path&) {
             fs::create_directory(dir);
             // The mode is made private before the owner changes, so ownership is the only thing
             // wrong with the directory. The new id merely has to differ from 0, the effective
             // user whenever this row runs.
             fs::permissions(dir, fs::perms::owner_all);
             ASSERT_EQ(::chown(dir.c_str(), 4242, 4242), 0);
         },
         "it belongs to another user", true},
        {"directory open to everyone",
         [](const fs::path& dir, const fs::path&) {
             fs::create_directory(dir);
             fs::permissions(dir, fs::perms::all);
         },
         "other users have access to it", false},
        {"directory readable by the group",
         [](const fs::path& dir, const fs::path&) {
             fs::create_directory(dir);
             // Amounts to mode 0750: the group can read and enter but not write, which shows that
             // refusal does not depend on write access.
             fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec);
         },
         "other users have access to it", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Passes over this row alone; GTEST_SKIP would end the test and drop the rows after it.
        if (row.needs_root && geteuid() != 0) {
            continue;  // only root can hand a directory to another user
        }
        // Every row uses the same directory name, and building this object empties it, so the
        // entry planted by the previous row is gone before the next is created.
        FallbackEnvironment fallback("fallback-refused");
        const fs::path dir = per_user_dir(fallback.temp);
        row.plant(dir, fallback.temp);
        expect_error<std::runtime_error>(
            [] { DefaultPathsProvider::default_cache_root(); },
            "Refusing the cache directory " + dir.native() + ": " + row.reason + ".");
        // The accessor must report the same refusal with the same text, which also shows that a
        // second query does not accept the planted entry after the first one failed.
        expect_error<std::runtime_error>([] { DefaultPathsProvider().spectrum_dir(); },
                                         "Refusing the cache directory " + dir.native() + ": " +
                                             row.reason + ".");
    }
}

TEST(DefaultPathsProvider, TemporaryDirectoryErrorPassesThrough) {
    FallbackEnvironment fallback("fallback-bad-temp");
    const fs::path not_a_dir = fallback.temp / "file";
    std::ofstream(not_a_dir) << "x";
    // Replaces the usable directory set up by the helper with a regular file. The standard
    // temporary-directory lookup reports an error when its result is not a directory.
    fallback.env.set("TMPDIR", not_a_dir.c_str());
    // filesystem_error derives from runtime_error, so asking for the derived type is what tells
    // this failure from a plain runtime_error.
    EXPECT_THROW(DefaultPathsProvider::default_cache_root(), fs::filesystem_error);
    EXPECT_THROW(DefaultPathsProvider().marty_temp_dir(), fs::filesystem_error);
}

TEST(OverridePathsProvider, EmptyMapAnswersLikeTheDefaultProvider) {
    ScopedEnvironment env;
    // A fixed root makes the cache expectations literal and keeps the per-user fallback out of
    // play.
    env.set("TOLVARIN_CACHE_ROOT", "/cache");
    const DefaultPathsProvider plain;
    const OverridePathsProvider overriding({});
    for (const AssetCase& c : asset_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((overriding.*c.accessor)(), (plain.*c.accessor)());
    }
    for (const CacheCase& c : kCacheCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((overriding.*c.accessor)(), fs::path("/cache") / c.leaf);
    }
}

TEST(OverridePathsProvider, EachOverrideReplacesExactlyItsOwnPath) {
    ScopedEnvironment env;
    env.set("TOLVARIN_CACHE_ROOT", "/cache");
    const fs::path root = TOLVARIN_ASSETS_ROOT;
    // Collects the 17 keys of both tables. Each is overridden alone and all 17 accessors are then
    // queried, 289 comparisons in total, so an override leaking into another path is caught.
    std::vector<std::pair<const char*, APIPath>> all;
    for (const AssetCase& c : asset_cases()) all.emplace_back(c.name, c.key);
    for (const CacheCase& c : kCacheCases) all.emplace_back(c.name, c.key);

    for (const auto& [overridden_name, overridden_key] : all) {
        SCOPED_TRACE(std::string("override of ") + overridden_name);
        const fs::path replacement = "/elsewhere/" + std::string(overridden_name);
        const OverridePathsProvider provider({{overridden_key, replacement}});
        for (const AssetCase& c : asset_cases()) {
            SCOPED_TRACE(c.name);
            fs::path expected;
            // This case must come first: when the assets root itself is overridden, the next
            // branch would join an empty path to the replacement and expect a trailing separator.
            if (c.key == overridden_key) {
                expected = replacement;  // returned as stored, nothing appended
            } else if (overridden_key == APIPath::ASSETS_ROOT) {
                // Moving the assets root carries the other asset paths with it; default_nuisances,
                // for example, becomes /elsewhere/assets_root/default/nuisances.json.
                expected = replacement / c.relative;
            } else {
                expected = c.relative.empty() ? root : root / c.relative;
            }
            EXPECT_EQ((provider.*c.accessor)(), expected);
        }
        for (const CacheCase& c : kCacheCases) {
            SCOPED_TRACE(c.name);
            // Cache directories follow only their own key, so overriding the assets root leaves
            // them below /cache. An overridden one is expected without its leaf.
            EXPECT_EQ((provider.*c.accessor)(),
                      c.key == overridden_key ? replacement : fs::path("/cache") / c.leaf);
        }
    }
}

TEST(OverridePathsProvider, OverriddenCacheDirectoriesDoNotTouchTheFallback) {
    // With the fallback refused, the overridden directories still answer:
    // the default is not even computed for them.
    FallbackEnvironment fallback("override-no-fallback");
    // A regular file at the per-user location makes the provider refuse the fallback, so computing
    // the default at all would throw.
    std::ofstream(per_user_dir(fallback.temp)) << "planted";
    const OverridePathsProvider provider({{APIPath::SPECTRUM_DIR, "/spectra"},
                                          {APIPath::MARTY_TEMP_DIR, "/marty"}});
    EXPECT_EQ(provider.spectrum_dir(), fs::path("/spectra"));
    EXPECT_EQ(provider.marty_temp_dir(), fs::path("/marty"));
    // Confirms that the planted file really triggers the refusal; otherwise the two expectations
    // above would prove nothing about the default being left alone.
    EXPECT_THROW(OverridePathsProvider({}).spectrum_dir(), std::runtime_error);
}

TEST(OverridePathsProvider, AnswersThroughTheDatabasePortType) {
    // Calls go through the base class pointer, so the override of the assets root has to take
    // effect by virtual dispatch. The map type is spelled out because make_shared cannot deduce it
    // from a braced list.
    const std::shared_ptr<IPathsProvider> provider = std::make_shared<OverridePathsProvider>(
        std::map<APIPath, fs::path>{{APIPath::ASSETS_ROOT, "/assets"}});
    EXPECT_EQ(provider->user_sm_params(), fs::path("/assets/input_files/parameters/sm.yaml"));
    EXPECT_EQ(provider->template_dir_path(), fs::path("/assets/template"));
}

TEST(APIPath, NamesAreTheEnumeratorsOwn) {
    // The values are written as integers to pin the order as well as the names: inserting an
    // enumerator in the middle shifts those after it and fails here. 18 and -1 lie just outside
    // the named range on either side and must give the fallback name.
    const std::vector<std::pair<int, const char*>> names = {
        {0, "LHA_PATH"},           {1, "ASSETS_ROOT"},         {2, "DEFAULT_PARAM_VALUES"},
        {3, "DEFAULT_OBS_VALUES"}, {4, "DEFAULT_PARAM_CORR"},  {5, "DEFAULT_OBS_CORR"},
        {6, "DEFAULT_NUISANCES"},  {7, "USER_SM_PARAMS"},      {8, "USER_FLAVOR_PARAMS"},
        {9, "USER_DECAY_PARAMS"},  {10, "USER_OBS_VALUES"},    {11, "USER_PARAM_CORR"},
        {12, "USER_OBS_CORR"},     {13, "USER_NUISANCES"},     {14, "PARAM_MAPPING_DIR"},
        {15, "TEMPLATE_DIR"},      {16, "SPECTRUM_DIR"},       {17, "MARTY_TEMP_DIR"},
        {18, "UNKNOWN_API_PATH"},  {-1, "UNKNOWN_API_PATH"},
    };
    for (const auto& [value, name] : names) {
        EXPECT_EQ(api_path_name(static_cast<APIPath>(value)), name) << value;
    }
}

}  // namespace paths_provider_test
