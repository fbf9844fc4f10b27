% tarnel's argument errors: each text exactly, raised before anything runs.

[~, before] = tarnel([], {'population', '4'; 'generations', '2'; 'length', '3'});
P = 1;
expect_error('tarnel(''f'')', gw_message(1));
expect_error('tarnel()', gw_message(1));
expect_error('[a, b, c, d, e, f] = tarnel(''f'', ''c.cfg'');', gw_message(2));
expect_error('tarnel(''f'', {[''ab''; ''cd''], ''3''})', ...
             'Configuration cell element (1, 1) must be text or a real finite scalar; it is a 2x2 char array.');
expect_error('tarnel(''f'', {''population'', [30 40]})', ...
             'Configuration cell element (1, 2) must be text or a real finite scalar; it is a 1x2 double array.');
expect_error('tarnel(''f'', {''population'', 30; ''seed'', {1}})', ...
             'Configuration cell element (2, 2) must be text or a real finite scalar; it is a 1x1 cell array.');
expect_error('tarnel(''f'', {''population'', struct(''a'', 1)})', ...
             'Configuration cell element (1, 2) must be text or a real finite scalar; it is a struct.');
expect_error('tarnel(''f'', {''population'', 1 + 2i})', ...
             'Configuration cell element (1, 2) must be text or a real finite scalar; it is a complex number.');
expect_error('tarnel(''f'', {''population'', Inf})', ...
             'Configuration cell element (1, 2) must be text or a real finite scalar; it is Inf.');
expect_error('tarnel(''f'', {''population'', []})', ...
             'Configuration cell element (1, 2) must be text or a real finite scalar; it is an empty double array.');
expect_error('tarnel([''ab''; ''cd''], {''population'', ''4''})', ...
             'First input parameter has to be one row of text (a function name); it is a 2x2 char array.');
expect_error('tarnel([], [''ab''; ''cd''])', ...
             'Second input parameter has to be one row of text (a file name) or a configuration cell; it is a 2x2 char array.');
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

% Ten extra inputs are allowed.
best = tarnel([], {'population', '4'; 'generations', '1'}, P, P, P, P, P, P, P, P, P, P);
check(isequal(size(best), [3 1]), 'best with ten extra inputs: %s', mat2str(size(best)));
% Numbers, integer types and logicals in the cell are taken as their text.
[best, record] = tarnel([], {'length', 2; 'generations', int8(5); 'population', 6; 'report_settings', true});
check(isequal(size(best), [2 1]), 'length given as a number: %s', mat2str(size(best)));
check(rows(record) == 5, 'generations given as int8(5): %d rows', rows(record));
disp('test_arguments passed');
