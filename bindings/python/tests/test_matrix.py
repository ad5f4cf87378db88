"""A count matrix (features in rows, samples in columns): every row the same
bits as `quorvane batch` on the same matrix, in every layout numpy and
pandas hold it in, at any number of threads."""

import math
import unittest

import quorvane

from .shared_fixtures import example_batch, example_matrix, same_bits
from .optional_modules import np, pd, sparse

NAMES, COLUMNS, ROWS, GROUPS = example_matrix()
BATCHES = {method: example_batch(method) for method in ("mle", "library")}


@unittest.skipIf(np is None, "needs numpy")
class MatrixAsBatch(unittest.TestCase):
    def assert_batch(self, theta, dispersion, se, outcome, method="mle"):
        self.assertEqual(len(theta), len(NAMES))
        for i, name in enumerate(NAMES):
            expected = BATCHES[method][name]
            got = (theta[i], dispersion[i], se[i])
            for what, g, e in zip(("theta", "dispersion", "se"), got, expected):
                self.assertTrue(same_bits(g, e), f"{name} {what}: {g!r}, batch {e!r}")
            self.assertEqual(outcome[i], expected[3], name)

    def layouts(self):
        m = np.array(ROWS, dtype=np.int64)
        wide = np.zeros((m.shape[0], 2 * m.shape[1]), dtype=np.int32)
        wide[:, ::2] = m
        yield "C-ordered int64", m
        yield "Fortran-ordered int32", np.asfortranarray(m.astype(np.int32))
        yield "float64", m.astype(np.float64)
        yield "every other column of a wider int32 matrix", wide[:, ::2]
        yield "unsigned 16-bit", m.astype(np.uint16)
        yield "object entries", m.astype(object)

    def test_every_layout_at_every_thread_count_matches_batch_by_each_method(self):
        for layout, m in self.layouts():
            for threads, method in ((1, "mle"), (3, "mle"), (0, "mle"), (2, "library")):
                with self.subTest(layout, threads=threads, method=method):
                    fits = quorvane.theta_ml(m, GROUPS, threads=threads, method=method)
                    self.assertEqual(fits.method, method)
                    self.assert_batch(fits.theta, fits.dispersion, fits.se, fits.outcome,
                                      method)
                    self.assertEqual(fits.groups, ("control", "low_dose", "high_dose"))
                    self.assertEqual(fits.sizes, (3, 3, 3))

    def test_a_row_is_a_single_estimate_of_its_counts(self):
        fits = quorvane.theta_ml(np.array(ROWS), GROUPS)
        for i in (0, 4, len(ROWS) - 1):
            one = quorvane.theta_ml(ROWS[i], GROUPS)
            self.assertTrue(same_bits(fits.theta[i], one.theta))
            self.assertTrue(same_bits(fits.se[i], one.se))
            self.assertEqual(fits.outcome[i], one.outcome)

    def test_rows_read_backwards_give_the_results_backwards(self):
        m = np.array(ROWS)
        forwards = quorvane.theta_ml(m, GROUPS)
        backwards = quorvane.theta_ml(m[::-1], GROUPS)  # a negative row stride
        self.assertEqual(forwards.theta[::-1].tobytes(), backwards.theta.tobytes())
        self.assertEqual(forwards.se[::-1].tobytes(), backwards.se.tobytes())

    def test_no_rows_give_empty_results(self):
        fits = quorvane.theta_ml(np.zeros((0, 9), dtype=np.int64), GROUPS)
        self.assertEqual(len(fits), 0)
        self.assertEqual(fits.theta.dtype, np.float64)

    def test_the_interval_of_every_row_is_that_of_its_single_estimate(self):
        # batch --interval's columns: each row's interval and test with the
        # same bits as the single estimate of its counts (whose bits the
        # shared fixture ties to the command line's).
        m = np.array(ROWS)
        for method, level, kwargs in (("mle", 0.95, {"interval": True}),
                                      ("mle", 0.8, {"level": 0.8}),
                                      ("library", 0.9, {"interval": True, "level": 0.9})):
            with self.subTest(method=method, level=level):
                fits = quorvane.theta_ml(m, GROUPS, method=method, threads=3, **kwargs)
                self.assertEqual(fits.level, level)
                for i, counts in enumerate(ROWS):
                    one = quorvane.theta_ml(counts, GROUPS, method=method)
                    lower, upper = one.conf_int(level=level)
                    for got, want in ((fits.lower[i], lower), (fits.upper[i], upper),
                                      (fits.lr[i], one.lr_statistic), (fits.p[i], one.p_value)):
                        self.assertTrue(same_bits(got, want), (NAMES[i], got, want))
        plain = quorvane.theta_ml(m, GROUPS)
        self.assertIsNone(plain.level)
        self.assertIsNone(plain.lower)

    def test_results_are_read_only(self):
        fits = quorvane.theta_ml(np.array(ROWS), GROUPS)
        with self.assertRaises(ValueError):
            fits.theta[0] = 1.0
        with self.assertRaises(AttributeError):
            fits.theta = None

    @unittest.skipIf(sparse is None, "needs scipy")
    def test_sparse_matrices_give_the_bits_of_the_dense_one(self):
        dense = np.array(ROWS, dtype=np.int64)
        dense[::3, 1::2] = 0  # entries that are not stored
        want = quorvane.theta_ml(dense, GROUPS, interval=True)
        duplicated = sparse.coo_matrix(
            (np.concatenate([dense[dense > 0] - 1, np.ones((dense > 0).sum())]),
             tuple(np.concatenate([ix, ix]) for ix in np.nonzero(dense > 0))),
            shape=dense.shape)
        for name, m in (("CSR", sparse.csr_matrix(dense)), ("CSC", sparse.csc_matrix(dense)),
                        ("CSC float", sparse.csc_matrix(dense.astype(np.float64))),
                        ("COO with entries to sum", duplicated)):
            with self.subTest(name):
                got = quorvane.theta_ml(m, GROUPS, interval=True, threads=2)
                for what in ("theta", "se", "lower", "upper", "lr", "p"):
                    self.assertEqual(getattr(got, what).tobytes(), getattr(want, what).tobytes(),
                                     what)
                self.assertEqual(got.groups, want.groups)
        bad = sparse.csr_matrix(dense.astype(np.float64))
        bad[4, 6] = -2
        with self.assertRaises(ValueError) as raised:
            quorvane.theta_ml(bad, GROUPS)
        self.assertEqual(str(raised.exception), "row 5, column 7: expected a whole number from 0 "
                                                "to 2147483647, found -2 (negative)")
        with self.assertRaises(TypeError):
            quorvane.theta_ml(sparse.csr_matrix(dense > 10), GROUPS)

    def test_a_masked_matrix_is_refused(self):
        m = np.ma.masked_array(np.array(ROWS), mask=np.zeros((len(ROWS), 9), dtype=bool))
        self.assertEqual(quorvane.theta_ml(m, GROUPS).theta.tobytes(),
                         quorvane.theta_ml(np.array(ROWS), GROUPS).theta.tobytes())
        m[2, 3] = np.ma.masked
        with self.assertRaisesRegex(TypeError, r"^counts: expected an array without masked "
                                               r"entries, found a numpy masked array with 1 "
                                               r"masked;"):
            quorvane.theta_ml(m, GROUPS)

    def test_bad_matrices_name_the_row_and_column(self):
        m = np.array(ROWS, dtype=np.float64)
        m[2, 4] = -1
        m[5, 1] = 0.5  # later in row-major order: not the one reported
        objects = np.array(ROWS, dtype=object)
        objects[1, 0] = "x"
        for name, counts, groups, error, message in [
            ("a negative entry", m, GROUPS, ValueError,
             "row 3, column 5: expected a whole number from 0 to 2147483647, found -1 (negative)"),
            ("a string among objects", objects, GROUPS, TypeError,
             "row 2, column 1: expected a whole number from 0 to 2147483647, found 'x' (a str)"),
            ("a group per count, not per column", np.array(ROWS), GROUPS * 2, ValueError,
             "the group vector has 18 labels but the matrix has 9 columns; expected one group "
             "label per column"),
            ("two groups", np.array(ROWS), ["a"] * 5 + ["b"] * 4, ValueError,
             "group: expected exactly 3 groups, found 2 ('a', 'b')"),
            ("a three-dimensional array", np.zeros((2, 3, 9)), GROUPS, TypeError,
             "counts: expected a one- or two-dimensional array, found an array of shape "
             "(2, 3, 9)"),
            ("a matrix of strings", np.array(ROWS).astype(str), GROUPS, TypeError,
             "counts: expected numbers, found a numpy array of dtype <U21"),
        ]:
            with self.subTest(name):
                with self.assertRaises(error) as raised:
                    quorvane.theta_ml(counts, groups)
                self.assertEqual(str(raised.exception), message)


@unittest.skipIf(pd is None, "needs pandas")
class DataFrames(unittest.TestCase):
    def frame(self, dtype="int64"):
        return pd.DataFrame(ROWS, index=pd.Index(NAMES, name="gene_id"),
                            columns=COLUMNS).astype(dtype)

    def test_a_data_frame_gives_a_data_frame_with_its_index(self):
        for dtype in ("int64", "float64", "Int64"):
            with self.subTest(dtype=dtype):
                out = quorvane.theta_ml(self.frame(dtype), GROUPS, threads=2)
                self.assertIsInstance(out, pd.DataFrame)
                self.assertEqual(list(out.columns), ["theta", "dispersion", "se", "outcome"])
                self.assertTrue(out.index.equals(self.frame().index))
                for name, row in out.iterrows():
                    for got, expected in zip(row, BATCHES["mle"][name]):
                        if isinstance(got, float):
                            self.assertTrue(same_bits(got, expected), name)
                        else:
                            self.assertEqual(got, expected)
                self.assertEqual(out.attrs["groups"], ("control", "low_dose", "high_dose"))
                self.assertEqual(out.attrs["method"], "mle")

    def test_bad_entries_are_named_by_the_frames_row_and_column_names(self):
        f = self.frame("Int64")
        f.iloc[3, 7] = pd.NA
        with self.assertRaises(ValueError) as raised:
            quorvane.theta_ml(f, GROUPS)
        self.assertEqual(str(raised.exception),
                         "row 4 ('g04'), column 8 ('high_2'): expected a whole number from 0 "
                         "to 2147483647, found NA (missing)")
        f = self.frame().astype(object)
        f.iloc[0, 2] = "12"
        with self.assertRaises(TypeError) as raised:
            quorvane.theta_ml(f, GROUPS)
        self.assertEqual(str(raised.exception),
                         "row 1 ('g01'), column 3 ('ctrl_3'): expected a whole number from 0 "
                         "to 2147483647, found '12' (a str)")

    def test_the_interval_as_batch_gives_its_columns(self):
        out = quorvane.theta_ml(self.frame(), GROUPS, interval=True)
        self.assertEqual(list(out.columns),
                         ["theta", "dispersion", "se", "outcome", "lower", "upper", "lr", "p"])
        self.assertEqual(out.attrs["level"], 0.95)

    def test_a_design_series_is_paired_by_its_index(self):
        # A sample sheet in another order gives every sample its own group.
        design = pd.Series(GROUPS, index=COLUMNS)
        want = quorvane.theta_ml(self.frame(), GROUPS)
        shuffled = design.iloc[[4, 8, 0, 3, 7, 1, 5, 2, 6]]
        got = quorvane.theta_ml(self.frame(), shuffled)
        self.assertEqual(got["theta"].to_numpy().tobytes(), want["theta"].to_numpy().tobytes())
        self.assertEqual(got.attrs["groups"], want.attrs["groups"])
        for name, groups, message in [
            ("a sample without a group", design.drop("low_2"),
             "group: a pandas Series is paired with the counts by its index, which does not "
             "match the DataFrame's columns: no label for 1 of the DataFrame's columns "
             "('low_2'); pass a list or array to pair by position"),
            ("a label for no sample", design.rename({"ctrl_1": "ctrl_01", "high_3": "x"}),
             "group: a pandas Series is paired with the counts by its index, which does not "
             "match the DataFrame's columns: no label for 2 of the DataFrame's columns "
             "('ctrl_1', 'high_3'); 2 not among the DataFrame's columns ('ctrl_01', 'x'); "
             "pass a list or array to pair by position"),
            ("a default index", pd.Series(GROUPS),
             "group: a pandas Series is paired with the counts by its index, which does not "
             "match the DataFrame's columns: no label for 9 of the DataFrame's columns "
             "('ctrl_1', 'ctrl_2', 'ctrl_3', 'low_1', 'low_2', ...); 9 not among the "
             "DataFrame's columns ('0', '1', '2', '3', '4', ...); pass a list or array to pair "
             "by position"),
            ("a repeated sample", pd.concat([design, design.iloc[:1]]),
             "group: a pandas Series is paired with the counts by its index, which repeats "
             "'ctrl_1'"),
        ]:
            with self.subTest(name):
                with self.assertRaises(ValueError) as raised:
                    quorvane.theta_ml(self.frame(), groups)
                self.assertEqual(str(raised.exception), message)

    def test_repeated_feature_names_give_one_warning(self):
        f = self.frame()
        f.index = pd.Index(NAMES[:-2] + [NAMES[0], NAMES[1]], name="gene_id")
        with self.assertWarns(UserWarning) as warned:
            out = quorvane.theta_ml(f, GROUPS)
        self.assertEqual(str(warned.warning),
                         f"2 feature names repeat, first 'g01' (rows 1 and {len(NAMES) - 1}); "
                         f"every row is estimated and named as given")
        self.assertEqual(warned.filename, __file__)
        self.assertTrue(out.index.equals(f.index))
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            quorvane.theta_ml(self.frame(), GROUPS)

    def test_results_as_a_data_frame(self):
        fits = quorvane.theta_ml(np.array(ROWS), GROUPS)
        frame = fits.to_frame()
        self.assertEqual(len(frame), len(ROWS))
        self.assertTrue(np.array_equal(frame["theta"].to_numpy(), fits.theta))


if __name__ == "__main__":
    unittest.main()
