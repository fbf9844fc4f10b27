% tarnel's argument errors: each text exactly, raised before anything runs.

[~, before] = tarnel([], {'population', '4'; 'generations', '2'; 'length', '3'});
P = 1;
expect_error('tarnel(''f'')', gw_message(1));
expect_error('tarnel()', gw_message(1));
expect_error('[a, b, c] = tarnel(''f'', ''c.cfg'');', gw_message(2));
expect_error('tarnel(''f'', {[''ab''; ''cd''], ''3''})', gw_message(5));
expect_error('tarnel(''f'', 3)', gw_message(6));
expect_error('tarnel(''f'', struct(''a'', 1))', gw_message(6));
expect_error('tarnel(''f'', cell(3, 3))', gw_message(7));
expect_error('tarnel(''f'', {''population''; ''30''})', gw_message(7));
expect_error('tarnel(''f'', ''c.cfg'', P, P, P, P, P, P, P, P, P, P, P)', gw_message(8));
expect_error('tarnel([], ''c.cfg'', P, P, P, P, P, P, P, P, P, P, P)', gw_message(8));
expect_error('tarnel(3, {''population'', ''4''})', ...
             'First input parameter has to be a function name, a function handle or [].');
expect_error('tarnel({''f''}, {''population'', ''4''})', ...
             'First input parameter has to be a function name, a function handle or [].');

% None of them ran a generation: the counter goes on from the first call.
[~, after] = tarnel([], {'generations', '2'});
check(isequal(before(:, 1)', [1 2]), 'first record: %s', mat2str(before));
check(isequal(after(:, 1)', [3 4]), 'the failed calls ran generations: %s', mat2str(after));

% Ten extra inputs are allowed; non-text cell elements are skipped, not errors.
best = tarnel([], {'population', '4'; 'generations', '1'}, P, P, P, P, P, P, P, P, P, P);
check(isequal(size(best), [3 1]), 'best with ten extra inputs: %s', mat2str(size(best)));
% The numeric value is skipped: "generations" is left without a value (a warning) and length applies.
[best, record] = tarnel([], {'length', '2'; 'generations', 1});
check(isequal(size(best), [2 1]), 'length after a skipped element: %s', mat2str(size(best)));
check(rows(record) == 1, 'generations (1 from the call before) changed by a skipped element: %d rows', rows(record));
disp('test_arguments passed');
